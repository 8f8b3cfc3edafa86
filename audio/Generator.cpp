#include "audio/Generator.h"

#include "audio/Pump.h"
#include "audio/SampleRing.h"
#include "audio/ShortNote.h"
#include "platform/Log.h"
#include "platform/Threads.h"

namespace {

// Main thread, while no slice is mixed.
void prepareVoices(void* midi, uint32_t sampleRate) {
    auto& callbackMidi = *static_cast<audio::voices::CallbackMidi*>(midi);
    callbackMidi.engine().prepare(sampleRate);
    callbackMidi.engine().setVolume(audio::volume);
    callbackMidi.shortNotes().reset();
}

// Audio thread.
void mixVoices(void* midi, float* left, float* right, uint32_t frames) noexcept {
    static_cast<audio::voices::CallbackMidi*>(midi)->engine().render(left, right, frames);
}

// Audio thread, with the ring's samples of the slice.
void mixShortNotes(void* midi, float* left, float* right, uint32_t ringFrames,
                   uint32_t frames) noexcept {
    static_cast<audio::voices::CallbackMidi*>(midi)->shortNotes().render(left, right, ringFrames,
                                                                         frames);
}

// Audio thread, before the slice's mix.
void playMidi(void* midi, const uint8_t* bytes, std::size_t size, uint32_t frame) noexcept {
    static_cast<audio::voices::CallbackMidi*>(midi)->play(bytes, size, frame);
}

// Audio thread, once a slice after its mix.
void sliceMixed(void* midi) noexcept {
    static_cast<audio::voices::CallbackMidi*>(midi)->sliceMixed();
}

// Audio thread, around the cycle's MIDI.
void useMidiOut(void* midi, platform::MidiCycleOut* out) noexcept {
    static_cast<audio::voices::CallbackMidi*>(midi)->useMidiOut(out);
}

// Audio thread.
void takeMidiOutControl(void* midi, const uint8_t* bytes, std::size_t size,
                        platform::MidiCycleOut& out) noexcept {
    static_cast<audio::voices::CallbackMidi*>(midi)->takeMidiOutControl(bytes, size, out);
}

}  // namespace

Generator::Generator()
    : voices_(audio::voices::VoiceEngine::create()),
      callbackMidi_(std::make_unique<audio::voices::CallbackMidi>(*voices_)),
      midiQueue_(std::make_unique<platform::MidiMessageQueue>()) {}

// The output is neither stopped nor closed; it only stops using what this generator lent it.
Generator::~Generator() {
    platform::logLine("Generator - dealloc called.");
    platform::takeBackLent(audio::defOUInst.get());
}

void Generator::resetLoopQueue() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    for (auto& entry : audio::loopQueue) {
        entry.store(0.0f, std::memory_order_relaxed);
    }
    callbackMidi_->shortNotes().silence();
}

void Generator::setup() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    using namespace audio;
    defOUCmpDesc = {platform::kOutputType, platform::kDefaultOutputSubType,
                    platform::kSystemManufacturer, 0, 0};

    openedWith_ = preferences_;
    defOUComp = platform::findDefaultOutput(defOUCmpDesc, preferences_);
    if (!defOUComp) {
        platform::logLine("Failed to find default output component.");
    }

    openCompRslt = platform::openOutput(defOUComp, defOUInst);
    if (openCompRslt != 0) {
        platform::logLine("Error upon opening the component.");
    }

    cBack = {genOneSlice, nullptr};
    setPropRslt = platform::setRenderCallback(defOUInst.get(), cBack);
    if (setPropRslt != 0) {
        platform::logLine("SetRenderCallback resulted in an error.");
    }
    attachToOutput();

    auInitRslt = platform::initializeOutput(defOUInst.get());
    if (auInitRslt != 0) {
        platform::logLine("AudioUnitInitialize resulted in an error.");
    }
}

void Generator::render(double freq) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    using namespace audio;
    logRender(freq);
    const std::span<const float> samples = shortNoteSamples_.of(freq, volume);
    // The note's place is taken once its samples are made, which for a note not kept can take
    // longer than the slice that place leads the output by: taken before, the output could
    // play it before the samples were added, and the note would lose its start.
    w = addAhead(samples, nextWrite.load(std::memory_order_acquire),
                 [] { return readAt.load(std::memory_order_acquire); });
}

void Generator::logRender(double freq) {
    platform::logFormat("gen render called with freq = %f", freq);
}

bool Generator::startGen() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    using namespace audio;
    if (reopenOnStart_ || platform::outputStatus(defOUInst.get()).lost ||
        preferences_.backEnd != openedWith_.backEnd || preferences_.device != openedWith_.device) {
        defOUInst.reset();
        setup();
        reopenOnStart_ = !defOUInst || auInitRslt != 0;
    }
    platform::preferSliceFrames(defOUInst.get(), preferences_.sliceFrames);
    resetLoopQueue();
    if (!platform::outputStatus(defOUInst.get()).running) {
        learnSliceLengthAnew();  // this start's slices may be shorter than the last start's
    }
    aouStartRslt = platform::startOutput(defOUInst.get());
    return aouStartRslt == 0;
}

bool Generator::stopGen() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    using namespace audio;
    aouStopRslt = platform::stopOutput(defOUInst.get());
    if (platform::outputStatus(defOUInst.get()).lost) {
        reopenOnStart_ = true;
    }
    return aouStopRslt == 0;
}

void Generator::useOutputPreferences(const platform::OutputPreferences& preferences) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    preferences_ = preferences;
}

platform::OutputStatus Generator::outputStatus() const {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return platform::outputStatus(audio::defOUInst.get());
}

bool Generator::outputTakesMidi() const {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return platform::outputTakesMidi(audio::defOUInst.get());
}

void Generator::setRecordingTap(record::Recorder* recorder) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    platform::setOutputTap(audio::defOUInst.get(), nullptr);
    tap_.recorder = recorder;
    attachToOutput();
}

// Main thread.
void Generator::attachToOutput() {
    platform::AudioOutput* const output = audio::defOUInst.get();
    platform::setSliceMixer(output, {prepareVoices, mixVoices, callbackMidi_.get(), playMidi,
                                     sliceMixed, useMidiOut, takeMidiOutControl, mixShortNotes});
    platform::setMidiQueue(output, midiQueue_.get());
    platform::setOutputTap(output, tap_.recorder != nullptr ? &tap_ : nullptr);
}

audio::voices::VoiceEngine& Generator::voices() {
    followVolume();
    return *voices_;
}

void Generator::followVolume() {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    voices_->setVolume(audio::volume);
}
