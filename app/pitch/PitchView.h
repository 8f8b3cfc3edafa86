#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

#include "app/pitch/PitchColours.h"
#include "app/pitch/PitchScale.h"
#include "facts/InstrumentFacts.h"

// Every key of the keyboard on one axis of pitch, one lane per row (row 1 on top), over the
// lines and names of 12-tone equal temperament. Each mark names the key's partial above it and
// its ratio to the row's first key below it; a key that sounds is lit. Its colours come from its
// palette (see PitchColours). Keys are placed as
// pitchScale::placementOf says. Painted only when told of a change: setKeys repaints the whole
// view when the keys differ, setSounding only the one mark. The notes of a harmonic chord, which
// no key plays, are lit lines across the lanes at their pitches. What does not change with a
// note (background, lanes, grid, names and labels) is drawn once per size, palette, font, pixel
// ratio and keyboard into an image, and only the marks are painted over it, so that a note
// measures and shapes no text.
class PitchView : public QWidget {
    Q_OBJECT

  public:
    struct Key {
        double freq = 0.0;
        int row = 1;          // 1 ... 4
        int tag = 0;          // 0 ... 9 along the row
        int64_t partial = 1;  // the row's first partial is partial - tag
        bool sounding = false;

        bool operator==(const Key&) const = default;
    };

    static constexpr int kRows = facts::kRowCount;

    explicit PitchView(QWidget* parent = nullptr);

    // The keys as the keyboard has them now, usually all of them; their sounding flags included.
    void setKeys(std::span<const Key> keys);
    void setSounding(int row, int tag, bool sounding);
    const std::vector<Key>& keys() const { return keys_; }
    // The frequencies of the chord sounding now; none when no chord sounds.
    void setChord(std::vector<double> freqs);
    const std::vector<double>& chord() const { return chord_; }

    // Geometry the painting uses, for the tests and for hit tests alike.
    const pitchScale::Axis& axis() const { return axis_; }
    QRect laneRect(int row) const;
    QRect markRect(const Key& key) const;
    // The colours it paints with, from its palette.
    PitchColours colours() const { return PitchColours::of(palette()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Off, every paint draws the whole view anew, as the cached image must look; for the tests.
    void setBackgroundCached(bool cached);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitAxis();
    int headerHeight() const;
    const QPixmap& background(const PitchColours& colours, qreal ratio);
    void paintBackground(class QPainter& painter, const PitchColours& colours) const;
    void paintGrid(QPainter& painter, const PitchColours& colours) const;
    void paintLanes(QPainter& painter, const PitchColours& colours) const;
    void paintLabels(QPainter& painter, const PitchColours& colours) const;
    void paintMarks(QPainter& painter, const QRect& dirty, const PitchColours& colours) const;
    void paintChord(QPainter& painter, const PitchColours& colours) const;

    std::vector<Key> keys_;
    std::vector<double> chord_;
    pitchScale::Axis axis_;
    bool backgroundCached_ = true;
    QPixmap background_;  // null when stale
};
