/*
 * Holds the keyboard map's settings and passes on what follows from them: to the chord voices, to
 * the callback's MIDI through the generator, and to the window by signals. Chords from main-thread
 * notes, from controllers and from the callback's queue all reach the window through sounded().
 * The generator is reached through its owner's pointer, which may still be empty, so each use
 * checks it first; publish() has to run again once there is one.
 */
#include "app/MapNotes.h"

#include "app/GlueAll.h"
#include "audio/Generator.h"
#include "audio/voices/PitchBend.h"
#include "model/ChordText.h"
#include "model/State.h"
#include "platform/Log.h"

namespace {

ChordSettings chordSettingsOf(const facts::KeyboardMapSettings& map) {
    ChordSettings settings;
    settings.referenceHz = map.referenceHz;
    // Any limit other than 5 counts as seven.
    settings.primeLimit = map.primeLimit == 5 ? PrimeLimit::Five : PrimeLimit::Seven;
    settings.placement = map.bassEqualTempered ? ChordPlacement::BassEqualTempered
                                               : ChordPlacement::MeanDeviationZero;
    return settings;
}

}  // namespace

MapNotes::MapNotes(std::unique_ptr<Generator>& gen, audio::voices::NoteSink& sink, QObject* parent)
    : QObject(parent), gen_(gen), chords_(sink, kIdSpace) {}

bool MapNotes::setKeyboardMap(const facts::KeyboardMapSettings& settings) {
    const bool otherMap = settings.map != settings_.map;
    settings_ = settings;
    if (otherMap) {
        chords_.forget();  // the caller's silence fades their voices
        // Forgetting does not pass through sounded(), so the shown chord is cleared here with an
        // empty text and no notes.
        emit chordSounded(QString());
        emit chordNotesSounded({});
    }
    chords_.setSettings(chordSettingsOf(settings_));
    publish();
    return otherMap;
}

void MapNotes::publish() {
    if (glue::db) {
        MapKeyFrequencies keys{};
        for (int index = 0; index < facts::kKeyCount; ++index) {
            // Rows count from 1 and keys in a row from 0: with ten keys to a row, index 23 is row
            // 3, key 3.
            keys[static_cast<std::size_t>(index)] =
                glue::db->keyFreqInRow(index / facts::kKeysPerRow + 1, index % facts::kKeysPerRow);
        }
        nearest_.rebuild(keys, settings_.referenceHz, settings_.toleranceCents);
        emit nearestKeysChanged(nearest_);
    }
    // Without the database the table stays as last built, and still goes out with the settings.
    if (gen_) {
        gen_->callbackMidi().publishNearestKeys(nearest_);
        gen_->callbackMidi().setKeyboardMap(settings_);
    }
}

void MapNotes::chordNoteOn(int note, int velocity) {
    if (chords_.noteOn(note, velocity)) {
        sounded(chords_.chord());
    }
}

void MapNotes::chordNoteOff(int note) {
    if (chords_.noteOff(note)) {
        sounded(chords_.chord());
    }
}

void MapNotes::controlChange(int controller, int value) {
    if (settings_.map == facts::KeyboardMap::HarmonicChords &&
        chords_.controlChange(controller, value)) {
        sounded(chords_.chord());
    }
}

void MapNotes::pitchBend(int value) {
    const double ratio = audio::voices::pitchBendRatio(value, settings_.bendRangeSemitones);
    if (gen_) {
        gen_->voices().setBend(ratio);
    }
    emit pitchBent(ratio);
}

void MapNotes::pitchBendTold(int value) {
    // No setBend() here, as the voices already have this bend.
    emit pitchBent(audio::voices::pitchBendRatio(value, settings_.bendRangeSemitones));
}

void MapNotes::forget() {
    chords_.forget();
}

void MapNotes::noteEnded(uint32_t id) {
    chords_.noteEnded(id);
}

void MapNotes::takeCallbackChords() {
    if (!gen_) {
        return;
    }
    Chord chord;
    bool any = false;
    // Each pop writes over the chord before it, so three waiting chords lead to one telling.
    while (gen_->callbackMidi().popChord(chord)) {
        any = true;
    }
    if (any) {
        sounded(chord);
    }
}

void MapNotes::sounded(const Chord& chord) {
    if (chord.kind == Chord::Kind::EqualTempered) {
        platform::logLine(
            "No harmonic chord fits the notes held: they sound in equal temperament.");
    }
    emit chordSounded(QString::fromStdString(chordText(chord)));
    // Only the first noteCount entries belong to the chord.
    emit chordNotesSounded(std::vector<double>(chord.frequencies.begin(),
                                               chord.frequencies.begin() + chord.noteCount));
}
