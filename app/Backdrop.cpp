#include "app/Backdrop.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>

namespace {

// What changes how a widget paints itself or where it stands in its parents.
bool changesLook(QEvent::Type type) {
    switch (type) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
        case QEvent::LayoutDirectionChange:
            return true;
        default:
            return false;
    }
}

}  // namespace

void Backdrop::keepUnder(QWidget& widget) {
    (new Backdrop(widget, Painting::BeforeEachPaint))->setParent(&widget);
}

Backdrop::Backdrop(QWidget& widget, Painting painting) : widget_(widget), painting_(painting) {
    widget_.setAttribute(Qt::WA_OpaquePaintEvent);
    widget_.installEventFilter(this);
    watchParents();
}

void Backdrop::watchParents() {
    for (const QPointer<QWidget>& parent : parents_) {
        if (parent) {
            parent->removeEventFilter(this);
        }
    }
    parents_.clear();
    for (QWidget* parent = widget_.parentWidget(); parent != nullptr;
         parent = parent->isWindow() ? nullptr : parent->parentWidget()) {
        parents_.insert(parents_.begin(), parent);
        parent->installEventFilter(this);
    }
    stale();
}

void Backdrop::stale() {
    image_ = QPixmap();
    ++generation_;
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == &widget_ && type == QEvent::Paint) {
        if (painting_ == Painting::BeforeEachPaint) {
            paint();  // under what the widget paints next
        }
        return false;
    }
    if (watched == &widget_ && (type == QEvent::Show || type == QEvent::StyleChange)) {
        // The style, which polishes a button before it shows, makes it translucent again.
        widget_.setAttribute(Qt::WA_OpaquePaintEvent);
    }
    if (type == QEvent::ParentChange) {
        watchParents();
    } else if (changesLook(type)) {
        stale();
    }
    return false;
}

const QPixmap& Backdrop::image(qreal ratio) {
    if (image_.isNull() || image_.devicePixelRatio() != ratio ||
        image_.deviceIndependentSize() != QSizeF(widget_.size())) {
        render(ratio);
    }
    return image_;
}

void Backdrop::paint() {
    QPainter painter(&widget_);
    // The ratio of what is painted on, which a grab may choose.
    painter.drawPixmap(0, 0, image(painter.paintEngine()->paintDevice()->devicePixelRatioF()));
}

// Each parent paints itself alone, none of its children, over what the one above painted.
void Backdrop::render(qreal ratio) {
    image_ = QPixmap(widget_.size() * ratio);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    for (const QPointer<QWidget>& parent : parents_) {
        if (!parent) {
            continue;
        }
        const QRect under(widget_.mapTo(parent, QPoint(0, 0)), widget_.size());
        parent->render(&image_, QPoint(), QRegion(under),
                       parent->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
}
