#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

class QPaintEvent;

// What the parents of a widget paint under it, kept as an image and painted first in each of
// the widget's paint events, so that the widget can be opaque: a repaint of it (a key pressed,
// a read-out's new text) repaints none of the parents, not the group box it sits in. The image
// is made anew when the widget or a parent moves, resizes or changes palette, font, style or
// state. Main thread.
class Backdrop : public QObject {
    Q_OBJECT

  public:
    // From now on for as long as `widget` lives, which owns the backdrop.
    static void keepUnder(QWidget& widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit Backdrop(QWidget& widget);
    void watchParents();
    void paint();
    void render(qreal ratio);

    QWidget& widget_;
    QPixmap image_;                           // null when stale
    std::vector<QPointer<QWidget>> parents_;  // from the widget's window down
};
