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
    // From now on for as long as `widget` lives, which owns the backdrop and has it painted
    // before each of its paint events.
    static void keepUnder(QWidget& widget);

    enum class Painting { BeforeEachPaint, ByTheWidget };
    // For a widget that paints the image itself, e.g. into an image of its own; it must
    // outlive the backdrop.
    Backdrop(QWidget& widget, Painting painting);

    // The parents' painting under the widget at that pixel ratio.
    const QPixmap& image(qreal ratio);
    // Counts the images made stale: what was drawn with an older one is stale too.
    int generation() const { return generation_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchParents();
    void stale();
    void paint();
    void render(qreal ratio);

    QWidget& widget_;
    Painting painting_;
    QPixmap image_;  // null when stale
    int generation_ = 0;
    std::vector<QPointer<QWidget>> parents_;  // from the widget's window down
};
