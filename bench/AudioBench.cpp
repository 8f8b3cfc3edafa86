#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "audio/SampleRing.h"
#include "platform/Log.h"
#include "platform/OutputLimiter.h"

namespace {

// render of one 440 Hz note (its log line included) against its floor: 7056 sin calls.
void BM_RenderOneNote(benchmark::State& state) {
    Generator gen;
    const int sink = platform::addLogSink([](const std::string&) {});
    for (auto _ : state) {
        audio::nextWrite.store(0);
        gen.render(440.0);
        benchmark::ClobberMemory();
    }
    platform::removeLogSink(sink);
}
BENCHMARK(BM_RenderOneNote);

void BM_SinFloor(benchmark::State& state) {
    const double inc = (440.0 / 44100.0) * 6.28318530717974;
    for (auto _ : state) {
        double phase = 0.0;
        double sum = 0.0;
        for (int i = 0; i < 7056; ++i) {
            sum += std::sin(phase);
            phase += inc;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SinFloor);

// One slice of genOneSlice against a plain copy of the same frames to two channels and clear.
void BM_GenOneSlice(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    audio::AudioBuffer buffers[2] = {{left.data(), frames}, {right.data(), frames}};
    audio::AudioBufferList list{2, buffers};
    uint32_t flags = 0;
    for (auto _ : state) {
        audio::genOneSlice(nullptr, &flags, nullptr, 0, frames, &list);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GenOneSlice)->Arg(64)->Arg(512);

void BM_CopyAndClear(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<float> ring(441000, 0.5f);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    std::size_t r = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < frames; ++i) {
            const float x = ring[r];
            left[i] = x;
            right[i] = x;
            ring[r] = 0.0f;
            if (++r == ring.size()) {
                r = 0;
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyAndClear)->Arg(64)->Arg(512);

// One slice through the output limiter, as the output runs it (out of place, two channels):
// quiet (ten partials under the ceiling, the gain stays 1) and loud (a chord of forty partials of
// 22 Hz four times over, as the default keyboard held at full velocity, some three times full
// scale at its crests).
void limitSlices(benchmark::State& state, float partialAmplitude) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<float> in(44100);
    for (std::size_t i = 0; i < in.size(); ++i) {
        double sum = 0.0;
        for (int partial = 1; partial <= 10; ++partial) {
            sum += std::sin(2.0 * M_PI * 22.0 * partial * static_cast<double>(i) / 44100.0);
        }
        in[i] = static_cast<float>(4.0 * partialAmplitude * sum);
    }
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    platform::OutputLimiter limiter;
    limiter.prepare(44100);
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + frames > in.size()) {
            at = 0;
        }
        limiter.process(in.data() + at, in.data() + at, left.data(), right.data(),
                        static_cast<uint32_t>(frames));
        benchmark::ClobberMemory();
        at += frames;
    }
}

void BM_OutputLimiterQuiet(benchmark::State& state) {
    limitSlices(state, 1.0f);
}
BENCHMARK(BM_OutputLimiterQuiet)->Arg(64)->Arg(256);

void BM_OutputLimiterLoud(benchmark::State& state) {
    limitSlices(state, 6.0f);
}
BENCHMARK(BM_OutputLimiterLoud)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
