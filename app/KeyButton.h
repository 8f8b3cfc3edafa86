#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>

#include <vector>

#include "app/Backdrop.h"

// A key of the window's keyboard: its title is the partial it sounds, and a small label in its
// corner names the computer key that plays it; the title keeps clear of it. Each look it takes
// (up, down, with the focus) is drawn once, over its parents' painting, and kept, so that a
// note pressing and releasing it measures and shapes no text and repaints nothing under it.
// Main thread.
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

    // Off, every paint draws the key anew, as its kept looks must look; for the tests.
    void setLooksKept(bool kept);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // What a look was drawn for.
    struct LookKey {
        QStyle::State state;
        QStyleOptionButton::ButtonFeatures features;
        QSize size;
        qreal ratio = 1.0;
        qint64 palette = 0;
        QString title;
        QString keyCap;
        int backdrop = 0;

        bool operator==(const LookKey&) const = default;
    };
    struct Look {
        LookKey key;
        QPixmap image;
    };

    QFont capFont() const;
    const QPixmap& look(const QStyleOptionButton& option, qreal ratio);
    void paintKey(QPainter& painter, QStyleOptionButton option, qreal ratio);

    QString keyCap_;
    Backdrop backdrop_{*this, Backdrop::Painting::ByTheWidget};
    bool looksKept_ = true;
    std::vector<Look> looks_;
};
