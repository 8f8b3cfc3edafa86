#include <algorithm>

#include "app/MidiOutputPanel.h"
#include "audio/voices/ForwardedNotes.h"
#include "midiout/TuningWord.h"
#include "platform/Log.h"
#include "platform/MidiOutput.h"

// What the destination is told apart from the notes: its tunings or bend ranges when chosen,
// what it keeps of a mode left, and what the output's callback needs for the notes from MIDI
// it sends on itself.

namespace {

audio::voices::ForwardTuning forwardTuningOf(MidiTuningMode mode) {
    switch (mode) {
        case MidiTuningMode::Mts:
            return audio::voices::ForwardTuning::Mts;
        case MidiTuningMode::PitchBend:
            return audio::voices::ForwardTuning::PitchBend;
        case MidiTuningMode::Mpe:
            return audio::voices::ForwardTuning::Mpe;
        case MidiTuningMode::None:
            break;
    }
    return audio::voices::ForwardTuning::None;
}

}  // namespace

// In its place among the messages sent: the notes the callback sent before end in the mode
// they started in.
void MidiOutputPanel::tellCallback(bool open) {
    if (!output_) {
        return;
    }
    audio::voices::ForwardSettings settings;
    settings.open = open;
    settings.tuning = forwardTuningOf(tuningMode_);
    settings.bendRangeSemitones = static_cast<uint8_t>(std::clamp(bendRangeSemitones_, 1, 127));
    settings.allChannels = useChannel10_;
    settings.prepared = !output_->connectedPort().empty();
    output_->sendControl(audio::voices::settingsControl(settings));
}

void MidiOutputPanel::leaveMode(MidiTuningMode mode) {
    if (!output_) {
        return;
    }
    if (mode == MidiTuningMode::Mts) {
        destinationTuning::equalTemperament(sender());
        leftOutReported_ = 0;
    } else if (mode == MidiTuningMode::Mpe) {
        destinationTuning::mpeZone(0, sender());
    }
}

void MidiOutputPanel::prepareDestination() {
    if (!output_ || output_->connectedPort().empty()) {
        return;
    }
    if (tuningMode_ == MidiTuningMode::Mts) {
        sendAllTunings();
    } else if (tuningMode_ == MidiTuningMode::PitchBend) {
        sendBendRanges();
    } else if (tuningMode_ == MidiTuningMode::Mpe) {
        destinationTuning::mpeZone(midiout::kMemberChannels, sender());
        sendBendRanges();
    }
}

void MidiOutputPanel::sendAllTunings() {
    reportLeftOut(destinationTuning::allTunings(map_, keyFreq_, sender()));
}

// One line for each new count, not one for each of a dragged base frequency's changes.
void MidiOutputPanel::reportLeftOut(int keys) {
    if (keys != leftOutReported_ && keys > 0) {
        platform::logLine(midiout::keysLeftOutLine(keys, "the MIDI output"));
    }
    leftOutReported_ = keys;
}

void MidiOutputPanel::sendBendRanges() {
    if (output_ && !output_->connectedPort().empty()) {
        destinationTuning::bendRanges(channels_, bendRangeSemitones_, sender());
    }
}

destinationTuning::Send MidiOutputPanel::sender() {
    return [this](std::span<const uint8_t> bytes) { send(bytes); };
}

void MidiOutputPanel::send(std::span<const uint8_t> bytes) {
    if (output_) {
        output_->send(bytes);
    }
}
