/*
 * Times single 64-frame slices of the voice engine with its whole pool sounding, by timbre and
 * with steady or moving keys, beside a bare sin loop and a resampler slice for scale. The pool
 * benchmarks share one order of calls: prepare, timbre, keys, notes, then one untimed render that
 * keeps first-time work out of the figure. To keep up at 44100 Hz a slice must be done within 64 /
 * 44100 s, about 1.45 ms.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "audio/voices/VoiceEngine.h"
#include "platform/RingResampler.h"

namespace {

constexpr uint32_t kSlice = 64;

// Every voice of the pool's polyphony sounding, each on a key of its own frequency.
void renderFullPool(benchmark::State& state, audio::voices::Timbre timbre) {
    using namespace audio::voices;
    auto engine = VoiceEngine::create();
    engine->prepare(44100.0);
    engine->setTimbre(timbre);
    KeyFrequencies frequencies{};
    for (std::size_t key = 0; key < frequencies.size(); ++key) {
        frequencies[key] = 55.0 * std::pow(2.0, static_cast<double>(key) / 12.0);
    }
    engine->publishKeys(frequencies);
    for (uint32_t id = 0; id < VoiceEngine::kPolyphony; ++id) {
        // The key wraps at kKeyCount while the id counts on, so notes that land on the same key
        // still have ids of their own.
        engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(id % kKeyCount), 100, 0, id});
    }
    std::vector<float> left(kSlice);
    std::vector<float> right(kSlice);
    engine->render(left.data(), right.data(), kSlice);
    NoteReport report;
    for (auto _ : state) {
        engine->render(left.data(), right.data(), kSlice);
        benchmark::ClobberMemory();
        // Inside the timed loop, so its cost counts too; without it reports could pile up over the
        // iterations.
        while (engine->popReport(report)) {
        }
    }
}

void BM_VoicesSine(benchmark::State& state) {
    renderFullPool(state, audio::voices::Timbre::Sine);
}
BENCHMARK(BM_VoicesSine);

void BM_VoicesHarmonics8(benchmark::State& state) {
    renderFullPool(state, audio::voices::Timbre::Harmonics8);
}
BENCHMARK(BM_VoicesHarmonics8);

void BM_VoicesHarmonics16(benchmark::State& state) {
    renderFullPool(state, audio::voices::Timbre::Harmonics16);
}
BENCHMARK(BM_VoicesHarmonics16);

// The same pool with every note gliding all the time: the keys move a semitone each way in turn,
// before a glide (the default, 30 ms) ends.
void BM_VoicesHarmonics16Gliding(benchmark::State& state) {
    using namespace audio::voices;
    auto engine = VoiceEngine::create();
    engine->prepare(44100.0);
    engine->setTimbre(Timbre::Harmonics16);
    std::array<KeyFrequencies, 2> frequencies{};
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        for (std::size_t way = 0; way < 2; ++way) {
            // Set 1 is set 0 a semitone higher: key 12 has 110 Hz in one and about 116.5 Hz in the
            // other.
            frequencies[way][key] = 55.0 * std::pow(2.0, static_cast<double>(key + way) / 12.0);
        }
    }
    engine->publishKeys(frequencies[0]);
    for (uint32_t id = 0; id < VoiceEngine::kPolyphony; ++id) {
        engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(id % kKeyCount), 100, 0, id});
    }
    std::vector<float> left(kSlice);
    std::vector<float> right(kSlice);
    engine->render(left.data(), right.data(), kSlice);
    NoteReport report;
    uint32_t slices = 0;
    for (auto _ : state) {
        // 16 slices are 1024 frames, or 23.2 ms, under the 30 ms of a glide. The count is already
        // raised when the set is picked: slice 0 gives 1 / 16 = 0, the set in force, slice 16
        // gives 17 / 16 = 1, and slice 32 set 0 again.
        if (slices++ % 16 == 0) {
            engine->publishKeys(frequencies[(slices / 16) % 2]);
        }
        engine->render(left.data(), right.data(), kSlice);
        benchmark::ClobberMemory();
        while (engine->popReport(report)) {
        }
    }
}
BENCHMARK(BM_VoicesHarmonics16Gliding);

// The floor: one sin call per voice and frame, 64 * 64 of them.
void BM_VoicesSinFloor(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0.0;
        for (uint32_t voice = 0; voice < 64; ++voice) {
            double phase = voice * 0.01;
            const double increment = 0.0627 + voice * 0.001;
            for (uint32_t frame = 0; frame < kSlice; ++frame) {
                sum += std::sin(phase);
                phase += increment;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VoicesSinFloor);

// One 64-frame device slice of the short notes' ring converted from 44100 to 48000 Hz.
void BM_RingResampler48000(benchmark::State& state) {
    platform::RingResampler resampler;
    resampler.prepare(48000, 4096);
    std::vector<float> ring(4096);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        ring[i] = static_cast<float>(std::sin(0.0627 * static_cast<double>(i)));
    }
    std::vector<float> out(kSlice);
    std::size_t at = 0;
    for (auto _ : state) {
        // 64 frames at 48000 Hz last as long as 58.8 at 44100 Hz, not a whole number, so the count
        // is asked for at each slice.
        const uint32_t take = resampler.ringFramesFor(kSlice);
        resampler.process(ring.data() + at, take, out.data(), kSlice);
        // Wrapping at half the ring's 4096 samples leaves at least 2049 after `at`, so a slice's
        // input does not run past the end.
        at = (at + take) % 2048;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RingResampler48000);

}  // namespace

BENCHMARK_MAIN();
