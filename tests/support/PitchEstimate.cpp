/*
 * Estimates a pitch by trying frequencies around a guess and keeping the one whose harmonics carry
 * the largest summed magnitude. fundamental() does this for one stretch of samples, first in steps
 * of a cent and then by narrowing an interval. steadyFundamental() runs it on four quarters and
 * combines the results, so that one disturbed quarter does little harm.
 */
#include "tests/support/PitchEstimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace capture {
namespace {

// Keeps a windowed copy of the samples, so each candidate costs one pass over it per harmonic.
// Needs at least two samples, as the window divides by n - 1.
class HarmonicEnergy {
  public:
    HarmonicEnergy(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                   double sampleRate, int harmonics)
        : rate_(sampleRate), harmonics_(harmonics) {
        const std::size_t n = end - begin;
        windowed_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // A Hann window: it fades both ends to zero, so the cut edges smear less energy into
            // neighbouring frequencies.
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                  static_cast<double>(n - 1));
            windowed_[i] = w * samples[begin + i];
        }
    }

    // Sum over the harmonics of the spectrum's magnitude at k·hz.
    double operator()(double hz) const {
        double sum = 0.0;
        for (int k = 1; k <= harmonics_; ++k) {
            const double f = k * hz;
            // Harmonics from half the sample rate up would alias: at 44100, a 5000 Hz candidate
            // sums at most four.
            if (f >= rate_ / 2.0) {
                break;
            }
            sum += magnitudeAt(f);
        }
        return sum;
    }

  private:
    double magnitudeAt(double hz) const {
        // A rotating phasor, renormalised now and then against the drift of its length.
        const double step = -2.0 * std::numbers::pi * hz / rate_;
        // One multiplication per sample replaces a sine and a cosine.
        const std::complex<double> turn(std::cos(step), std::sin(step));
        std::complex<double> phasor(1.0, 0.0);
        std::complex<double> sum(0.0, 0.0);
        for (std::size_t i = 0; i < windowed_.size(); ++i) {
            sum += windowed_[i] * phasor;
            phasor *= turn;
            if ((i & 1023) == 1023) {
                phasor /= std::abs(phasor);
            }
        }
        return std::abs(sum);
    }

    std::vector<double> windowed_;
    double rate_;
    int harmonics_;
};

double atCents(double hz, double cents) {
    return hz * std::exp2(cents / 1200.0);
}

}  // namespace

double fundamental(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                   double sampleRate, double guessHz, double searchCents, int harmonics) {
    end = std::min(end, samples.size());
    if (end <= begin + 2 || guessHz <= 0.0) {
        return 0.0;
    }
    const HarmonicEnergy energy(samples, begin, end, sampleRate, harmonics);
    // A coarse look every cent, then a golden-section search around the best.
    double best = -searchCents;
    // Below any sum of magnitudes, so the first candidate is taken even in silence.
    double bestEnergy = -1.0;
    for (double c = -searchCents; c <= searchCents; c += 1.0) {
        const double e = energy(atCents(guessHz, c));
        if (e > bestEnergy) {
            bestEnergy = e;
            best = c;
        }
    }
    // With this ratio one inner point serves again after each cut, so a round needs one new
    // energy: from -1 ... 1 the points are -0.236 and 0.236, and after hi drops to 0.236 the new b
    // is -0.236.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // The coarse step was one cent, so the peak is sought within a cent either side of the best.
    double lo = best - 1.0;
    double hi = best + 1.0;
    double a = hi - ratio * (hi - lo);
    double b = lo + ratio * (hi - lo);
    double ea = energy(atCents(guessHz, a));
    double eb = energy(atCents(guessHz, b));
    while (hi - lo > 0.001) {
        if (ea > eb) {
            hi = b;
            b = a;
            eb = ea;
            a = hi - ratio * (hi - lo);
            ea = energy(atCents(guessHz, a));
        } else {
            lo = a;
            a = b;
            ea = eb;
            b = lo + ratio * (hi - lo);
            eb = energy(atCents(guessHz, b));
        }
    }
    return atCents(guessHz, (lo + hi) / 2.0);
}

double steadyFundamental(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                         double sampleRate, double guessHz) {
    end = std::min(end, samples.size());
    if (end <= begin) {
        return 0.0;
    }
    constexpr std::size_t kParts = 4;
    // Up to three frames at the end are left out by the division.
    const std::size_t length = (end - begin) / kParts;
    std::array<double, kParts> found{};
    for (std::size_t part = 0; part < kParts; ++part) {
        const std::size_t from = begin + part * length;
        found[part] = fundamental(samples, from, from + length, sampleRate, guessHz);
    }
    std::sort(found.begin(), found.end());
    // The mean of the middle two: 438, 440, 441 and 460 give 440.5, and the stray 460 has no pull.
    return (found[1] + found[2]) / 2.0;
}

// Positive when hz is the higher: 880 against 440 gives 1200. An estimate of 0 gives minus
// infinity.
double centsBetween(double hz, double referenceHz) {
    return 1200.0 * std::log2(hz / referenceHz);
}

}  // namespace capture
