/*
 * Turns key frequencies into positions on a horizontal axis measured in cents from A4. fitAxis()
 * chooses the range from the keys to be shown, and markX() and gridLines() then work on that axis.
 * Keys past the cutoff share one band at the right end, whatever their frequency.
 */
#include "app/pitch/PitchScale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/KeyPitch.h"

namespace pitchScale {
namespace {

constexpr double kSemitone = 100.0;
constexpr double kCutoffBand = 300.0;
constexpr int64_t kMidiOfA4 = 69;

}  // namespace

// The test for a positive, finite value comes first because the other functions take the logarithm
// of the frequency.
Placement placementOf(double freq) {
    if (!std::isfinite(freq) || freq <= 0.0) {
        return Placement::Omitted;
    }
    return keySounds(freq) ? Placement::AtPitch : Placement::AboveCutoff;
}

// An octave is 1200 cents: 880 Hz gives 1200, 220 Hz gives -1200.
double centsFromA4(double freq) {
    return 1200.0 * (std::log2(freq) - std::log2(440.0));
}

double Axis::x(double cents) const {
    return left + (cents - lowCents) * (right - left) / (highCents - lowCents);
}

Axis fitAxis(std::span<const double> freqs, double left, double right) {
    Axis axis;
    axis.left = left;
    // At least one unit wide, so that the axis never runs backwards in a very narrow view.
    axis.right = std::max(right, left + 1.0);
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (double freq : freqs) {
        const Placement placement = placementOf(freq);
        if (placement == Placement::AboveCutoff) {
            axis.hasCutoffBand = true;
        } else if (placement == Placement::AtPitch) {
            const double cents = centsFromA4(freq);
            low = any ? std::min(low, cents) : cents;
            high = any ? std::max(high, cents) : cents;
            any = true;
        }
    }
    // With no key at its pitch, the widening below turns -1100 and 1100 into an octave on either
    // side of A4.
    if (!any) {
        low = -1200.0 + kSemitone;
        high = 1200.0 - kSemitone;
    }
    if (axis.hasCutoffBand) {
        high = std::max(high, centsFromA4(kCutoffFreq));
    }
    // Rounds outwards to a whole semitone and adds one more: a single key at 30 cents gives -100
    // to 200. The range is thus never empty, and Axis::x can divide by it.
    axis.lowCents = std::floor(low / kSemitone) * kSemitone - kSemitone;
    axis.highCents = std::ceil(high / kSemitone) * kSemitone + kSemitone;
    axis.cutoffCents = axis.highCents;
    if (axis.hasCutoffBand) {
        axis.cutoffCents = centsFromA4(kCutoffFreq);
        // Leaves the band at least 300 cents past the cutoff.
        axis.highCents = std::max(axis.highCents, axis.cutoffCents + kCutoffBand);
    }
    return axis;
}

// A key past the cutoff goes to the middle of the band. Keys that placementOf omits must be left
// out by the caller, as they have no finite place.
double markX(const Axis& axis, double freq) {
    if (placementOf(freq) == Placement::AboveCutoff) {
        return axis.x((axis.cutoffCents + axis.highCents) / 2.0);
    }
    return axis.x(centsFromA4(freq));
}

std::vector<GridLine> gridLines(const Axis& axis) {
    std::vector<GridLine> lines;
    const auto first = static_cast<int64_t>(std::ceil(axis.lowCents / kSemitone));
    // Lines stop at the cutoff, as positions in the band stand for no pitch.
    const auto last = static_cast<int64_t>(std::floor(axis.cutoffCents / kSemitone));
    for (int64_t semitone = first; semitone <= last; ++semitone) {
        const int64_t midi = kMidiOfA4 + semitone;
        // The remainder of a negative number is negative in C++; adding 12 brings -1 to 11. Middle
        // C, 60, gives 0.
        const bool isC = (midi % 12 + 12) % 12 == 0;
        lines.push_back({static_cast<double>(semitone) * kSemitone, noteName(midi), isC});
    }
    return lines;
}

std::string ratioToFirstKey(int64_t partial, int64_t firstPartial) {
    if (firstPartial == 0) {
        return "-";
    }
    // The divisor is never 0, since firstPartial is not. It is also never negative, so the sign is
    // moved to the numerator by hand: 6 and -4 give "-3/2".
    const int64_t divisor = std::gcd(partial, firstPartial);
    int64_t numer = partial / divisor;
    int64_t denom = firstPartial / divisor;
    if (denom < 0) {
        numer = -numer;
        denom = -denom;
    }
    return std::to_string(numer) + "/" + std::to_string(denom);
}

}  // namespace pitchScale
