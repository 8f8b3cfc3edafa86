#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/voices/VoiceEngine.h"

// A prepared engine with every key at a frequency of the test's choosing, rendered slice by
// slice into one long recording, as an output would play it.
namespace audio::voices::test {

struct EngineProbe {
    explicit EngineProbe(double deviceRate = 48000.0, uint32_t sliceFrames = 64)
        : rate(deviceRate), slice(sliceFrames) {
        engine->prepare(rate);
        frequencies.fill(440.0);
        engine->publishKeys(frequencies);
    }

    void setKey(int32_t key, double frequency) {
        frequencies[static_cast<std::size_t>(key)] = frequency;
        engine->publishKeys(frequencies);
    }

    void on(uint32_t id, int32_t key, int32_t velocity = 127, uint32_t frame = 0) {
        engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(key),
                      static_cast<uint8_t>(velocity), frame, id});
    }
    void off(uint32_t id, uint32_t frame = 0) {
        engine->push({NoteEvent::Kind::Off, 0, 0, frame, id});
    }

    // Renders whole slices covering at least `seconds`; returns the index of the first one.
    std::size_t play(double seconds) {
        const std::size_t first = left.size();
        const auto frames = static_cast<std::size_t>(std::ceil(seconds * rate));
        for (std::size_t done = 0; done < frames; done += slice) {
            const std::size_t at = left.size();
            left.resize(at + slice, 0.0f);
            right.resize(at + slice, 0.0f);
            engine->render(left.data() + at, right.data() + at, slice);
        }
        takeReports();
        return first;
    }

    void takeReports() {
        NoteReport report;
        while (engine->popReport(report)) {
            reports.push_back(report);
        }
    }

    double peak(std::size_t from, std::size_t to) const {
        double most = 0.0;
        for (std::size_t i = from; i < to && i < left.size(); ++i) {
            most = std::fmax(most, std::fabs(left[i]));
        }
        return most;
    }

    // The largest step between neighbouring samples.
    double largestStep(std::size_t from, std::size_t to) const {
        double most = 0.0;
        for (std::size_t i = from + 1; i < to && i < left.size(); ++i) {
            most = std::fmax(most, std::fabs(double{left[i]} - double{left[i - 1]}));
        }
        return most;
    }

    std::size_t frames(double seconds) const {
        return static_cast<std::size_t>(std::lround(seconds * rate));
    }

    double rate;
    uint32_t slice;
    std::unique_ptr<VoiceEngine> engine = VoiceEngine::create();
    KeyFrequencies frequencies{};
    std::vector<float> left;
    std::vector<float> right;
    std::vector<NoteReport> reports;
};

// Frequency of a recording's stretch from its rising zero crossings, interpolated between
// samples; accurate to far below 1 Hz over a tenth of a second.
inline double frequencyOf(const std::vector<float>& samples, std::size_t from, std::size_t to,
                          double rate) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0.0 && b >= 0.0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) {
                first = at;
            } else {
                ++crossings;
            }
            last = at;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Amplitude of the component at `frequency`: one bin of a discrete Fourier transform, exact
// without a window when the stretch holds a whole number of the component's periods.
inline double amplitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count,
                          double frequency, double rate) {
    const double w = 2.0 * M_PI * frequency / rate;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        re += samples[from + i] * std::cos(w * static_cast<double>(i));
        im += samples[from + i] * std::sin(w * static_cast<double>(i));
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

}  // namespace audio::voices::test
