#pragma once

#include <QColor>

// Colour arithmetic for drawing in whatever palette the desktop gives: light, dark or high
// contrast.
namespace themeColours {

// WCAG's contrast ratio of two colours, 1 (the same) ... 21 (black on white); alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);

// `share` of the way from `from` to `to`, channel by channel: 0 is `from`, 1 is `to`.
QColor mix(const QColor& from, const QColor& to, double share);

}  // namespace themeColours
