#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "lv2/Instrument.h"

namespace {

// The plugin's block: 16 voices of 16 harmonics held, rendered through the output stage, as
// run() does between its MIDI events. Beside it, VoicesBench's engine alone.
void BM_PluginBlock(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    auto instrument = lv2plugin::Instrument::create(48000.0);
    lv2plugin::SoundValues sound;
    sound.timbre = facts::Timbre::Harmonics16;
    instrument->setSound(sound);
    audio::voices::KeyFrequencies keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        keys[key] = 55.0 * std::pow(2.0, static_cast<double>(key) / 12.0);
    }
    instrument->setKeys(keys);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    instrument->begin(left.data(), right.data(), frames);
    for (uint8_t key = 0; key < 16; ++key) {
        const uint8_t noteOn[] = {0x90, static_cast<uint8_t>(instrument->firstNote() + key), 100};
        instrument->play(noteOn, sizeof noteOn, 0, [](const audio::voices::NoteEvent&) {});
    }
    instrument->finish();
    for (auto _ : state) {
        instrument->begin(left.data(), right.data(), frames);
        instrument->finish();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PluginBlock)->Arg(64)->Arg(256);

// A block of harmonic chords as run() plays it: ten notes held, and in every block an eleventh
// pressed and let go, each solving the chord of the notes held again and gliding the ten. The
// release is the shortest, so that the eleventh's voices do not pile up in their release.
void BM_PluginChordBlock(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    auto instrument = lv2plugin::Instrument::create(48000.0);
    lv2plugin::SoundValues sound;
    sound.releaseMs = facts::kRelease.lowest;
    instrument->setSound(sound);
    facts::KeyboardMapSettings map;
    map.map = facts::KeyboardMap::HarmonicChords;
    instrument->setKeyboardMap(map);
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    auto play = [&instrument](uint8_t status, uint8_t note, uint32_t frame) {
        const uint8_t message[] = {status, note, 100};
        instrument->play(message, sizeof message, frame, [](const audio::voices::NoteEvent&) {});
    };
    instrument->begin(left.data(), right.data(), frames);
    const std::array<uint8_t, 10> held = {36, 43, 52, 58, 62, 66, 69, 72, 76, 79};
    for (const uint8_t note : held) {
        play(0x90, note, 0);
    }
    instrument->finish();
    for (auto _ : state) {
        instrument->begin(left.data(), right.data(), frames);
        play(0x90, 84, 0);
        play(0x80, 84, frames / 2);
        instrument->finish();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PluginChordBlock)->Arg(64)->Arg(256);

// The program's voice engine alone with the same 16 voices and blocks.
void BM_EngineBlock(benchmark::State& state) {
    using namespace audio::voices;
    const auto frames = static_cast<uint32_t>(state.range(0));
    auto engine = VoiceEngine::create();
    engine->prepare(48000.0);
    engine->setTimbre(Timbre::Harmonics16);
    KeyFrequencies keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        keys[key] = 55.0 * std::pow(2.0, static_cast<double>(key) / 12.0);
    }
    engine->publishKeys(keys);
    for (uint32_t id = 0; id < 16; ++id) {
        engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(id), 100, 0, id});
    }
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    engine->render(left.data(), right.data(), frames);
    NoteReport report;
    for (auto _ : state) {
        engine->render(left.data(), right.data(), frames);
        benchmark::ClobberMemory();
        while (engine->popReport(report)) {
        }
    }
}
BENCHMARK(BM_EngineBlock)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
