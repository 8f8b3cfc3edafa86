/*
 * Paints the pitch view in two layers: a cached image of what a note leaves alone, then the marks
 * and chord lines anew at each paint. setKeys refits the axis and drops the image when more than
 * sounding flags differ; setSounding asks for one mark's rectangle to be repainted. Marks, grid,
 * labels and cutoff band all take their x from axis_, so it has to be refitted whenever the keys
 * or the width change. A null background_ means stale, and background() redraws it at the next
 * cached paint.
 */
#include "app/pitch/PitchView.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int kMargin = 8;
// A mark is 2 * 1 + 1 = 3 pixels wide, so that it has a middle pixel on the key's rounded x.
constexpr int kMarkHalfWidth = 1;
constexpr int kLaneMinHeight = 40;
// Taken off the bottom of each lane, so the plain background shows between neighbours.
constexpr int kLaneGap = 2;

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// Keys that differ at most in whether they sound: the image under the marks stays.
bool sameLabels(std::span<const PitchView::Key> a, std::span<const PitchView::Key> b) {
    // With both ends given, std::equal also compares the lengths, so an added or removed key
    // counts as a change. A NaN frequency differs from itself and so makes the image stale.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PitchView::Key& x, const PitchView::Key& y) {
                          return x.freq == y.freq && x.row == y.row && x.tag == y.tag &&
                                 x.partial == y.partial;
                      });
}

}  // namespace

PitchView::PitchView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pitchView"));
    // Every pixel is painted, so nothing under the view is painted again for a note's mark.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Pitch of every key"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    fitAxis();
}

void PitchView::setKeys(std::span<const Key> keys) {
    if (std::equal(keys.begin(), keys.end(), keys_.begin(), keys_.end())) {
        return;
    }
    // Must come before the assign below, while keys_ still holds the old keys to compare with.
    if (!sameLabels(keys, keys_)) {
        background_ = QPixmap();
    }
    keys_.assign(keys.begin(), keys.end());
    fitAxis();
    update();
}

void PitchView::setSounding(int row, int tag, bool sounding) {
    for (Key& key : keys_) {
        if (key.row == row && key.tag == tag && key.sounding != sounding) {
            key.sounding = sounding;
            // An omitted key keeps its flag but has no mark, and markX may not be asked for its
            // position.
            if (pitchScale::placementOf(key.freq) != pitchScale::Placement::Omitted) {
                update(markRect(key));
            }
        }
    }
}

void PitchView::fitAxis() {
    std::vector<double> freqs;
    freqs.reserve(keys_.size());
    for (const Key& key : keys_) {
        freqs.push_back(key.freq);
    }
    // All keys are passed, as pitchScale itself decides which count. A view 800 pixels wide gets
    // an axis from 8 to 792. Chord frequencies take no part, so a chord never moves the marks.
    axis_ = pitchScale::fitAxis(freqs, kMargin, width() - kMargin);
}

int PitchView::headerHeight() const {
    return fontMetrics().height() + 4;
}

QRect PitchView::laneRect(int row) const {
    const int top = headerHeight();
    // Rows count from 1. With height 500, header 20 and four rows a lane takes 480 / 4 = 120, so
    // row 2 starts at 140 and is 118 high after the gap. The division rounds down and leaves the
    // spare pixels at the bottom.
    const int laneHeight = std::max(1, (height() - top) / kRows);
    return {0, top + (row - 1) * laneHeight, width(), laneHeight - kLaneGap};
}

QRect PitchView::markRect(const Key& key) const {
    const QRect lane = laneRect(key.row);
    const int x = static_cast<int>(std::lround(pitchScale::markX(axis_, key.freq)));
    const int labelHeight = fontMetrics().height();
    // Leaves one text line free above the mark and one below. In a lane 118 high with text 16
    // high, the mark starts 16 down and is 86 high. setSounding and paintMarks both use this
    // rectangle, so what is asked to be repainted is what gets painted.
    return {x - kMarkHalfWidth, lane.top() + labelHeight, 2 * kMarkHalfWidth + 1,
            std::max(1, lane.height() - 2 * labelHeight)};
}

QSize PitchView::sizeHint() const {
    return {800, headerHeight() + kRows * (kLaneMinHeight + 12)};
}

QSize PitchView::minimumSizeHint() const {
    return {240, headerHeight() + kRows * kLaneMinHeight};
}

void PitchView::setBackgroundCached(bool cached) {
    backgroundCached_ = cached;
    // Dropped either way, so that switching the cache on again starts from a fresh image.
    background_ = QPixmap();
    update();
}

void PitchView::resizeEvent(QResizeEvent* /*event*/) {
    // The axis spans the width, so it is stale too. No update() is needed, as Qt sends a paint
    // event after a resize.
    fitAxis();
    background_ = QPixmap();
}

void PitchView::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LanguageChange:
            // The image holds colours and shaped text from before the change. The axis stays,
            // since it depends on the keys and the width alone.
            background_ = QPixmap();
            update();
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}

const QPixmap& PitchView::background(const PitchColours& colours, qreal ratio) {
    if (background_.isNull() || background_.devicePixelRatio() != ratio ||
        background_.deviceIndependentSize() != QSizeF(size())) {
        // Allocated in device pixels but painted in the view's own coordinates: 800 x 300 at ratio
        // 2 makes an image of 1600 x 600. The ratio must be set before the painter opens, or
        // everything would be drawn at half size in one corner.
        background_ = QPixmap(size() * ratio);
        background_.setDevicePixelRatio(ratio);
        QPainter painter(&background_);
        // A painter on a pixmap does not start with this widget's font, while the layout is
        // measured with it.
        painter.setFont(font());
        paintBackground(painter, colours);
    }
    return background_;
}

void PitchView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const PitchColours colours = this->colours();
    if (backgroundCached_) {
        // The ratio of what is painted on, which a grab or a render may choose.
        const QPixmap& image =
            background(colours, painter.paintEngine()->paintDevice()->devicePixelRatioF());
        const qreal ratio = image.devicePixelRatio();
        // One rectangle at a time: under a clip of one rectangle the image is copied row by
        // row, where the marks' many rectangles send it through span blending, which splits a
        // tall paint over a pool of threads and wakes every one of them, each frame.
        for (const QRect& dirty : event->region()) {
            painter.save();  // a render's painter may bring a clip of its own
            painter.setClipRect(dirty, Qt::IntersectClip);
            // The target is in view coordinates, the source in image pixels. At ratio 2 a dirty
            // rectangle at (10, 20) of 30 x 40 is copied from (20, 40), 60 x 80.
            painter.drawPixmap(
                QRectF(dirty), image,
                QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio));
            painter.restore();
        }
    } else {
        paintBackground(painter, colours);
    }
    // Marks go over the image and chord lines over the marks. event->rect() bounds the whole dirty
    // region, so it only sorts out marks that cannot matter; the painter's clip does the exact
    // cutting.
    paintMarks(painter, event->rect(), colours);
    paintChord(painter, colours);
}

void PitchView::paintBackground(QPainter& painter, const PitchColours& colours) const {
    // This fill covers the whole view, which WA_OpaquePaintEvent promises to Qt. The later steps
    // paint over each other in this order, so the grid stays visible on lanes and cutoff band.
    painter.fillRect(rect(), colours.background);
    paintLanes(painter, colours);
    paintGrid(painter, colours);
    paintLabels(painter, colours);
}

void PitchView::setChord(std::vector<double> freqs) {
    if (freqs != chord_) {
        chord_ = std::move(freqs);
        // The whole view, since chord lines cross all lanes; the image stays, as it holds no
        // chord.
        update();
    }
}

void PitchView::paintChord(QPainter& painter, const PitchColours& colours) const {
    painter.setPen(QPen(colours.lit, 2));
    for (const double freq : chord_) {
        if (pitchScale::placementOf(freq) == pitchScale::Placement::Omitted) {
            continue;
        }
        const int x = static_cast<int>(std::lround(pitchScale::markX(axis_, freq)));
        painter.drawLine(x, headerHeight(), x, height());
    }
}

void PitchView::paintLanes(QPainter& painter, const PitchColours& colours) const {
    for (int row = 1; row <= kRows; ++row) {
        if (row % 2 == 0) {
            painter.fillRect(laneRect(row), colours.alternateLane);
        }
    }
    if (axis_.hasCutoffBand) {
        const int x = static_cast<int>(std::lround(axis_.x(axis_.cutoffCents)));
        // Runs to the widget's edge, beyond the axis's right margin.
        const QRect band(x, headerHeight(), width() - x, height() - headerHeight());
        painter.fillRect(band, colours.cutoffBand);
        painter.setPen(colours.text);
        painter.drawText(band.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom, tr("cutoff"));
    }
}

void PitchView::paintGrid(QPainter& painter, const PitchColours& colours) const {
    const QFontMetrics metrics = fontMetrics();
    const std::vector<pitchScale::GridLine> lines = pitchScale::gridLines(axis_);
    // Names on every line when they fit side by side, else on the C lines only.
    const double semitoneWidth = axis_.x(100.0) - axis_.x(0.0);
    const bool nameAll = semitoneWidth > metrics.horizontalAdvance(QStringLiteral("C#10")) + 4;
    // Left of any line, so the first candidate is named.
    double nextFreeX = -1e9;
    for (const pitchScale::GridLine& line : lines) {
        const int x = static_cast<int>(std::lround(axis_.x(line.cents)));
        painter.setPen(line.isC ? colours.octave : colours.grid);
        painter.drawLine(x, headerHeight(), x, height());
        if ((nameAll || line.isC) && x >= nextFreeX) {
            const QString name = qText(line.name);
            painter.setPen(colours.text);
            painter.drawText(x - metrics.horizontalAdvance(name) / 2, metrics.ascent() + 2, name);
            // Names are centred on their lines. One 20 wide at x = 100 ends at 110; the next is
            // allowed from 124, and at the same width starts at 114, 4 pixels clear.
            nextFreeX = x + metrics.horizontalAdvance(name) + 4;
        }
    }
}

void PitchView::paintMarks(QPainter& painter, const QRect& dirty,
                           const PitchColours& colours) const {
    for (const Key& key : keys_) {
        if (key.row < 1 || key.row > kRows ||
            pitchScale::placementOf(key.freq) == pitchScale::Placement::Omitted) {
            continue;
        }
        const QRect mark = markRect(key);
        if (!mark.intersects(dirty)) {
            continue;
        }
        const bool above = pitchScale::placementOf(key.freq) == pitchScale::Placement::AboveCutoff;
        // Sounding wins over the cutoff: a lit key is lit in the band as well.
        painter.fillRect(mark, key.sounding ? colours.lit
                               : above      ? colours.aboveCutoff
                                            : colours.mark);
    }
}

// Between the marks, never over them: the partial above, the ratio below.
void PitchView::paintLabels(QPainter& painter, const PitchColours& colours) const {
    const QFontMetrics metrics = fontMetrics();
    // One more entry than rows, so that a row number from 1 indexes directly.
    std::array<int, kRows + 1> nextFreeX{};
    nextFreeX.fill(-1000000);
    for (const Key& key : keys_) {
        if (key.row < 1 || key.row > kRows ||
            pitchScale::placementOf(key.freq) == pitchScale::Placement::Omitted) {
            continue;
        }
        const QRect mark = markRect(key);
        const bool above = pitchScale::placementOf(key.freq) == pitchScale::Placement::AboveCutoff;
        // Labels where they do not run into the previous key's; the cutoff band has none.
        const QString partial = QString::number(key.partial);
        // partial - tag is the row's first partial: partial 6 at tag 2 gives 4, hence "3/2".
        const QString ratio =
            qText(pitchScale::ratioToFirstKey(key.partial, key.partial - key.tag));
        const int labelWidth =
            std::max(metrics.horizontalAdvance(partial), metrics.horizontalAdvance(ratio));
        const int centre = mark.center().x();
        // Only the last label drawn in each row is remembered, so this relies on a row's keys
        // coming from left to right. A label 20 wide at centre 100 sets 100 + 10 + 6 = 116, and
        // the next of that width needs a centre of 126. A key skipped here keeps its mark.
        if (above || centre - labelWidth / 2 < nextFreeX[static_cast<std::size_t>(key.row)]) {
            continue;
        }
        const QRect lane = laneRect(key.row);
        painter.setPen(colours.text);
        painter.drawText(QRect(centre - labelWidth, lane.top(), 2 * labelWidth, metrics.height()),
                         Qt::AlignCenter, partial);
        painter.drawText(
            QRect(centre - labelWidth, mark.bottom() + 1, 2 * labelWidth, metrics.height()),
            Qt::AlignCenter, ratio);
        nextFreeX[static_cast<std::size_t>(key.row)] = centre + labelWidth / 2 + 6;
    }
}
