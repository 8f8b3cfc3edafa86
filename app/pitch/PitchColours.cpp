/*
 * Derives the view's colours from a palette, the greys as mixtures of its base and text colours,
 * so that they follow a light or a dark theme without a case for either.
 */
#include "app/pitch/PitchColours.h"

#include <QPalette>

#include "app/pitch/ThemeColours.h"

namespace {

// What a mark needs against what it is drawn on (WCAG's figure for graphics).
constexpr double kMarkContrast = 3.0;

}  // namespace

PitchColours PitchColours::of(const QPalette& palette) {
    using themeColours::mix;
    PitchColours colours;
    colours.background = palette.color(QPalette::Base);
    colours.text = palette.color(QPalette::Text);
    colours.alternateLane = mix(colours.background, colours.text, 0.05);
    const QColor highlight = palette.color(QPalette::Highlight);
    // A mark can lie on either lane colour, so the highlight must reach the contrast on both;
    // alternateLane therefore has to be mixed before this test.
    const bool highlightStandsOut =
        themeColours::contrastRatio(highlight, colours.background) >= kMarkContrast &&
        themeColours::contrastRatio(highlight, colours.alternateLane) >= kMarkContrast;
    colours.mark = highlightStandsOut ? highlight : colours.text;
    colours.aboveCutoff = mix(colours.background, colours.text, 0.5);
    colours.grid = mix(colours.background, colours.text, 0.14);
    colours.octave = mix(colours.background, colours.text, 0.4);
    colours.cutoffBand = colours.text;
    // 24 of 255 is about 9 %, so what lies under the band stays readable.
    colours.cutoffBand.setAlpha(24);
    return colours;
}
