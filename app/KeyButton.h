#pragma once

#include <QPushButton>
#include <QString>

// A key of the window's keyboard: its title is the partial it sounds, and a small label in its
// corner names the computer key that plays it; the title keeps clear of it. Main thread.
class KeyButton : public QPushButton {
    Q_OBJECT

  public:
    explicit KeyButton(QWidget* parent = nullptr);

    // The keys share what room the window has; on a small screen they shrink to this, or to
    // what a title of three digits under the key cap needs in a larger font.
    static constexpr QSize kSmallest{32, 38};

    void setKeyCap(const QString& keyCap);
    const QString& keyCap() const { return keyCap_; }

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont capFont() const;

    QString keyCap_;
};
