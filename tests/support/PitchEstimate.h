#pragma once

#include <cstddef>
#include <vector>

namespace capture {

// The fundamental of a steady harmonic tone in samples[begin, end), near guessHz (within
// ±searchCents): the frequency whose first `harmonics` multiples gather the most energy in a
// Hann-windowed spectrum, refined to a thousandth of a cent. From a second of a clean tone it
// is accurate to far below 0.1 cent; 0 when the range is empty.
double fundamental(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                   double sampleRate, double guessHz, double searchCents = 60.0, int harmonics = 4);

// The fundamental of a tone played by another process (a synthesizer on the test's server):
// the median of the fundamentals of four quarters of samples[begin, end), so that a period the
// player missed on a busy machine, which bends the quarter it falls in, does not bend the
// result. Each quarter should hold a quarter of a second or more.
double steadyFundamental(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                         double sampleRate, double guessHz);

double centsBetween(double hz, double referenceHz);

}  // namespace capture
