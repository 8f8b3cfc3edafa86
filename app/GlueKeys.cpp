// The keys' actions: a key played from the window, a computer key or MIDI, and what its note
// leaves shown.
#include <optional>

#include "app/GlueAll.h"
#include "app/KeyboardRow.h"
#include "facts/InstrumentFacts.h"
#include "model/KeyPitch.h"
#include "platform/Log.h"

using namespace glue;

namespace {

// Must pass before rowOf or keyRelease is used with numbers from outside, as both index their
// arrays unchecked: row 0 would turn into a huge index.
bool onKeyboard(int32_t row, int32_t tag) {
    return row >= 1 && row <= facts::kRowCount && tag >= 0 && tag < facts::kKeysPerRow;
}

}  // namespace

void GlueAll::playKey(int32_t row, int32_t tag) {
    if (onKeyboard(row, tag) && rowKeyPlayed(row, tag)) {
        showPressed(row, tag);
    }
}

// A refusal was already logged by checkKeyPress, so false only tells playKey not to show the key
// pressed.
bool GlueAll::rowKeyPlayed(int32_t row, int32_t tag) {
    const std::optional<double> freq = checkKeyPress(row, tag);
    if (!freq) {
        return false;
    }
    if (gen) {
        gen->render(*freq);
    }
    takeNote(row, tag, *freq);
    return true;
}

void GlueAll::keyPlayedInOutput(int32_t row, int32_t tag, double freq) {
    if (!onKeyboard(row, tag)) {
        return;
    }
    Generator::logRender(freq);
    takeNote(row, tag, freq);
    showPressed(row, tag);
}

void GlueAll::showPressed(int32_t row, int32_t tag) {
    rowOf(row).key(tag)->setDown(true);
    keyRelease(row, tag).start(kNoteLength);  // a key played again sounds anew: restart
}

std::optional<double> GlueAll::checkKeyPress(int32_t row, int32_t tag) {
    const double freq = db ? db->keyFreqInRow(row, tag) : 0.0;
    // Asked before the cutoff, so a stopped output never emits keyAboveCutoff.
    if (!running) {
        platform::logLine("output unit not running");
        return std::nullopt;
    }
    if (!keySounds(freq)) {
        platform::logLine("frequency exceeds cutoff");
        emit keyAboveCutoff(freq);
        return std::nullopt;
    }
    return freq;
}

void GlueAll::takeNote(int32_t row, int32_t tag, double freq) {
    lastNote = freq;
    lastNoteShown_ = true;
    // Zero still waits for the frame's end in a paced window. Three notes within one 33 ms frame
    // restart the timer twice, and the field is written once, with the third note's lastNote.
    lastNoteLater_->start(std::chrono::milliseconds(0));
    emit noteSounded(row, tag);
}
