#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Where the pitch view puts things: one axis of pitch in cents from A4 (440 Hz), linear in
// cents and so logarithmic in frequency. Pure arithmetic, shared by the view and its tests.
namespace pitchScale {

// How a key appears on the axis. Keys that sound (up to the cutoff) sit at their pitch; finite
// keys above the cutoff are gathered, dimmed, in a band past the cutoff line at the right end;
// zero, negative and non-finite frequencies have no place on a logarithmic axis and are left
// out (their tooltips on the keys say why).
enum class Placement { AtPitch, AboveCutoff, Omitted };
Placement placementOf(double freq);

// Cents from A4; freq is finite and positive. log2 of each side apart, so that the smallest
// doubles do not underflow to -inf.
double centsFromA4(double freq);

struct Axis {
    double lowCents = -1200.0;
    double highCents = 1200.0;
    double left = 0.0;
    double right = 1.0;
    // Where the cutoff band starts, when some key is above the cutoff (else highCents).
    double cutoffCents = 1200.0;
    bool hasCutoffBand = false;

    double x(double cents) const;
};

// The axis over [left, right] pixels that holds every key placed at its pitch, a semitone of
// room at each end, and the cutoff band when a key needs it. Without keys: A3 ... A5.
Axis fitAxis(std::span<const double> freqs, double left, double right);

// The key's mark position; for AboveCutoff, the middle of the cutoff band. Only for keys not
// Omitted.
double markX(const Axis& axis, double freq);

// One line of 12-tone equal temperament within the axis.
struct GridLine {
    double cents;
    std::string name;  // "A4", "C#5"
    bool isC;          // octave lines are drawn stronger
};
std::vector<GridLine> gridLines(const Axis& axis);

// The key's ratio to its row's first key, partial / first partial in lowest terms ("5/4",
// "3/1"); "-" when the first partial is 0.
std::string ratioToFirstKey(int64_t partial, int64_t firstPartial);

}  // namespace pitchScale
