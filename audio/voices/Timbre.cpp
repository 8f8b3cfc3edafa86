#include "audio/voices/Timbre.h"

#include <cmath>
#include <numbers>

namespace audio::voices {

namespace {

// The peak of sum a_n sin(n x) found on a fine grid; a little margin covers the grid's gaps.
// The sum is odd about x = pi, so half a period has its peak; sin(n x) comes from the
// recurrence sin((n + 1) x) = 2 cos(x) sin(n x) - sin((n - 1) x), one sine and one cosine per
// step rather than one per harmonic, since this runs at every start-up. Main thread.
double peakOf(const TimbreTable& table) {
    constexpr int kSteps = 1 << 16;
    double peak = 0.0;
    for (int step = 0; step <= kSteps / 2; ++step) {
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
        peak = std::fmax(peak, std::fabs(sum));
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
