#include "audio/voices/Timbre.h"

#include <cmath>
#include <numbers>

namespace audio::voices {

namespace {

// The peak of sum a_n sin(n x) found on a fine grid; a little margin covers the grid's gaps.
double peakOf(const TimbreTable& table) {
    constexpr int kSteps = 1 << 16;
    double peak = 0.0;
    for (int step = 0; step < kSteps; ++step) {
        const double x = 2.0 * std::numbers::pi * step / kSteps;
        double sum = 0.0;
        for (int32_t n = 1; n <= table.count; ++n) {
            sum += table.amplitude[static_cast<std::size_t>(n - 1)] * std::sin(n * x);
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
