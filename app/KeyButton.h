#pragma once

#include <QPushButton>
#include <QString>

// A key of the window's keyboard: its title is the partial it sounds, and a small label in its
// corner names the computer key that plays it. Main thread.
class KeyButton : public QPushButton {
    Q_OBJECT

  public:
    explicit KeyButton(QWidget* parent = nullptr);

    void setKeyCap(const QString& keyCap);
    const QString& keyCap() const { return keyCap_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString keyCap_;
};
