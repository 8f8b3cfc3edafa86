#include "audio/voices/Timbre.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio::voices {

namespace {

constexpr int kSteps = 1 << 16;  // the grid: a period in this many steps
// Coarse steps are this many grid steps: the peak's lobe is thousands of steps wide.
constexpr int kCoarseSteps = 64;

// |sum a_n sin(n x)| at grid step `step`. sin(n x) comes from the recurrence
// sin((n + 1) x) = 2 cos(x) sin(n x) - sin((n - 1) x), one sine and one cosine per step
// rather than one per harmonic. Main thread.
double magnitudeAt(const TimbreTable& table, int step) {
    const double x = 2.0 * std::numbers::pi * step / kSteps;
    const double twiceCos = 2.0 * std::cos(x);
    double previous = 0.0;  // sin(0 x)
    double current = std::sin(x);
    double sum = 0.0;
    for (int32_t n = 1; n <= table.count; ++n) {
        sum += table.amplitude[static_cast<std::size_t>(n - 1)] * current;
        const double next = twiceCos * current - previous;
        previous = current;
        current = next;
    }
    return std::fabs(sum);
}

// The peak of sum a_n sin(n x) on the fine grid; a little margin covers the grid's gaps. The
// sum is odd about x = pi, so half a period has its peak. Since this runs at every start-up,
// only the coarse steps are looked at, then every step around the highest of them: the same
// grid point wins as when every step is looked at. Main thread.
double peakOf(const TimbreTable& table) {
    int coarseBest = 0;
    double coarsePeak = -1.0;
    for (int step = 0; step <= kSteps / 2; step += kCoarseSteps) {
        if (const double magnitude = magnitudeAt(table, step); magnitude > coarsePeak) {
            coarsePeak = magnitude;
            coarseBest = step;
        }
    }
    double peak = 0.0;
    const int last = std::min(kSteps / 2, coarseBest + kCoarseSteps);
    for (int step = std::max(0, coarseBest - kCoarseSteps); step <= last; ++step) {
        peak = std::fmax(peak, magnitudeAt(table, step));
    }
    return peak * 1.0001;
}

TimbreTable harmonicTable(int32_t count) {
    TimbreTable table;
    table.count = count;
    for (int32_t n = 1; n <= count; ++n) {
        table.amplitude[static_cast<std::size_t>(n - 1)] = 1.0 / n;
    }
    if (count > 1) {
        const double peak = peakOf(table);
        for (int32_t n = 1; n <= count; ++n) {
            table.amplitude[static_cast<std::size_t>(n - 1)] /= peak;
        }
    }
    return table;
}

const std::array<TimbreTable, kTimbreCount> tables = {harmonicTable(1), harmonicTable(8),
                                                      harmonicTable(16)};

}  // namespace

const TimbreTable& timbreTable(Timbre timbre) noexcept {
    return tables[static_cast<std::size_t>(timbre)];
}

}  // namespace audio::voices
