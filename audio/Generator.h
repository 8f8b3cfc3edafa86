#pragma once

#include <memory>

#include "audio/RecordingTap.h"
#include "audio/ShortNoteSamples.h"
#include "audio/voices/CallbackMidi.h"
#include "audio/voices/VoiceEngine.h"
#include "platform/MidiMessageQueue.h"
#include "platform/OutputPreferences.h"

// The tone generator: renders notes into the sample ring on the main thread and drives the
// audio output that plays the ring. One instance lives for the whole process. Main thread, as
// every member.
class Generator {
  public:
    Generator();
    ~Generator();
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    void resetLoopQueue();
    void setup();
    void render(double freq);
    // The line render logs for a note: also for a short note the output's callback played from
    // MIDI, which the main thread is told of afterwards.
    static void logRender(double freq);
    bool startGen();
    bool stopGen();
    // Taken up by the next setup or startGen: a back end or device other than the output's
    // opens the output anew, as setup does; a new slice length applies from that start.
    void useOutputPreferences(const platform::OutputPreferences& preferences);
    platform::OutputStatus outputStatus() const;
    // The held notes' engine, made with the generator (before any output starts) and prepared
    // at every start with the device's rate; it lives as long as the generator. Hands the
    // engine the current volume first, so the voices follow the volume control.
    audio::voices::VoiceEngine& voices();
    // Hands the engine the current volume, which the short notes that the output's callback
    // plays from MIDI take as the ring's notes take it: after every change of it.
    void followVolume();
    // The MIDI that the output reads in its own callback (its own port on JACK, and the MIDI
    // queue), played into the voices at each message's frame, and in Short mode as short notes
    // mixed with the ring's samples; it lives as long as the generator. resetLoopQueue ends
    // those short notes with the ring's.
    audio::voices::CallbackMidi& callbackMidi() { return *callbackMidi_; }
    // The way of MIDI messages from a MIDI thread into the voices: while the output runs its
    // callback plays them through callbackMidi at the start of each slice; else, and while
    // outputTakesMidi() says no, they are the main thread's to play. It lives as long as the
    // generator, across outputs.
    platform::MidiMessageQueue& midiQueue() { return *midiQueue_; }
    bool outputTakesMidi() const;
    // Hands every slice the output plays, after the limiter, to the recorder (null: to none)
    // from now on, also across a new output. Once it returns the recorder it replaced gets no
    // slice any more and may go.
    void setRecordingTap(record::Recorder* recorder);

  private:
    void attachToOutput();

    const std::unique_ptr<audio::voices::VoiceEngine> voices_;
    const std::unique_ptr<audio::voices::CallbackMidi> callbackMidi_;
    // Aligned to cache lines: made apart, so that the generator itself is not over-aligned.
    const std::unique_ptr<platform::MidiMessageQueue> midiQueue_;
    audio::RecordingTap tap_;
    audio::ShortNoteSamples shortNoteSamples_;
    platform::OutputPreferences preferences_;
    platform::OutputPreferences openedWith_;  // as the output was found by the last setup
    bool reopenOnStart_ = false;              // the output was lost or could not be set up
};
