/*
 * Reads the instrument's settings from QSettings into one struct and writes them back, under keys
 * grouped as midi, midiLearn, audio, sound and record. Loading starts from the struct's defaults
 * and checks entries one by one, so a bad entry does not spoil the others. Choices are stored by
 * name, with the enum's value or a bool as the index into a table of names. Loading and saving
 * spell out the same keys separately, so a key changed on one side must be changed on the other.
 */
#include "app/Settings.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <optional>

#include "app/SettingsFile.h"
#include "platform/Log.h"

namespace {

// QSettings cannot be copied; returning it by value works because the object is constructed
// directly in the caller's variable.
QSettings store() {
    return QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
}

// An empty optional marks an unknown name: loadSettings drops such a name with a log line, and
// outputPreferencesOf passes the empty optional on.
std::optional<platform::AudioBackEnd> backEndNamed(const QString& name) {
    return platform::backEndNamed(name.toStdString());
}

// A stored time in whole milliseconds, brought into the setting's bounds.
int loadMilliseconds(const QSettings& settings, const QString& key,
                     const facts::Setting<int32_t>& time, const char* what) {
    // Two kinds of bad value part ways here: text that is no number gives the default, while a
    // number out of bounds is moved to the nearest one. A missing key reads as the default.
    bool ok = false;
    const int stored = settings.value(key, time.defaultValue).toInt(&ok);
    if (!ok) {
        platform::logFormat("Stored %s ignored: it is not a number of milliseconds.", what);
        return time.defaultValue;
    }
    if (!time.holds(stored)) {
        platform::logFormat("Stored %s of %d ms brought into %d ... %d ms.", what, stored,
                            time.lowest, time.highest);
    }
    return time.clamped(stored);
}

// The value of Choice is its index in `choices`, so enumerators and table entries must stay in the
// same order. A bool works as well: for the file type, "flac" is found at index 1 and becomes
// true.
template <typename Choice, std::size_t N>
Choice loadChoice(const QSettings& settings, const QString& key, Choice fallback,
                  const std::array<SoundChoice, N>& choices, const char* message) {
    // The fallback's own name stands in for a missing key, so a first run finds it in the table
    // and logs nothing.
    const QString name =
        settings.value(key, QLatin1String(choices[static_cast<std::size_t>(fallback)].name))
            .toString();
    if (const auto index = choiceNamed(choices, name)) {
        return static_cast<Choice>(*index);
    }
    // The messages list the accepted names as plain text, so a name added to a table has to be
    // added to its message too.
    platform::logLine(message);
    return fallback;
}

SoundSettings loadSound(const QSettings& settings) {
    SoundSettings loaded;
    loaded.noteMode =
        loadChoice(settings, QStringLiteral("sound/noteMode"), loaded.noteMode, kNoteModeChoices,
                   "Stored note mode ignored: use short, held or latch.");
    loaded.timbre =
        loadChoice(settings, QStringLiteral("sound/timbre"), loaded.timbre, kTimbreChoices,
                   "Stored timbre ignored: use sine, harmonics8 or harmonics16.");
    loaded.attackMs =
        loadMilliseconds(settings, QStringLiteral("sound/attackMs"), facts::kAttack, "attack time");
    loaded.releaseMs = loadMilliseconds(settings, QStringLiteral("sound/releaseMs"),
                                        facts::kRelease, "release time");
    loaded.glideMs =
        loadMilliseconds(settings, QStringLiteral("sound/glideMs"), facts::kGlide, "glide time");
    return loaded;
}

double loadNumber(const QSettings& settings, const QString& key,
                  const facts::Setting<double>& setting) {
    // Unlike the times in milliseconds, a number out of range is not moved to the nearest bound
    // but replaced by the default.
    bool ok = false;
    const double value = settings.value(key, setting.defaultValue).toDouble(&ok);
    if (ok && setting.holds(value)) {
        return value;
    }
    platform::logFormat("Stored %s ignored: it is not a number of %g ... %g %s.", setting.name,
                        setting.lowest, setting.highest, setting.unit);
    return setting.defaultValue;
}

facts::KeyboardMapSettings loadKeyboardMap(const QSettings& settings) {
    facts::KeyboardMapSettings loaded;
    loaded.map = loadChoice(settings, QStringLiteral("midi/keyboardMap"), loaded.map,
                            facts::kKeyboardMapChoices,
                            "Stored keyboard map ignored: use firstNote, nearestKey or "
                            "harmonicChords.");
    loaded.referenceHz =
        loadNumber(settings, QStringLiteral("midi/referenceHz"), facts::kReferenceHz);
    loaded.toleranceCents = loadNumber(settings, QStringLiteral("midi/nearestKeyTolerance"),
                                       facts::kNearestKeyTolerance);
    // Only 5 is taken over as stored. Any other number, and text that reads as 0, quietly becomes
    // the default limit.
    const int limit = settings.value(QStringLiteral("midi/primeLimit"), loaded.primeLimit).toInt();
    loaded.primeLimit = limit == 5 ? 5 : facts::kDefaultPrimeLimit;
    // Read as a bool through the two-entry table: index 0 is false, index 1 is true, and
    // saveKeyboardMap picks the name by the same rule.
    loaded.bassEqualTempered = loadChoice(
        settings, QStringLiteral("midi/chordPlacement"), false, facts::kChordPlacementChoices,
        "Stored chord placement ignored: use averageZero or bassEqualTempered.");
    // Clamped without a log line; text that is no number reads as 0 and is then clamped like any
    // number.
    loaded.bendRangeSemitones = facts::kBendRangeIn.clamped(
        settings.value(QStringLiteral("midi/bendRangeIn"), loaded.bendRangeSemitones).toInt());
    return loaded;
}

void saveKeyboardMap(QSettings& stored, const facts::KeyboardMapSettings& map) {
    stored.setValue(
        QStringLiteral("midi/keyboardMap"),
        QLatin1String(facts::kKeyboardMapChoices[static_cast<std::size_t>(map.map)].name));
    stored.setValue(QStringLiteral("midi/referenceHz"), map.referenceHz);
    stored.setValue(QStringLiteral("midi/nearestKeyTolerance"), map.toleranceCents);
    stored.setValue(QStringLiteral("midi/primeLimit"), map.primeLimit);
    stored.setValue(
        QStringLiteral("midi/chordPlacement"),
        QLatin1String(facts::kChordPlacementChoices[map.bassEqualTempered ? 1 : 0].name));
    stored.setValue(QStringLiteral("midi/bendRangeIn"), map.bendRangeSemitones);
}

// Each binding as midiLearn/<control>/controller and midiLearn/<control>/channel.
QString learnKey(const QString& name, const QString& field) {
    // loadBindings takes the control's name from between the first and second slash, so this shape
    // and that parsing must change together.
    return QStringLiteral("midiLearn/") + name + u'/' + field;
}

std::vector<midiLearn::Binding> loadBindings(const QSettings& settings) {
    // Each control has two keys, so its name turns up twice: "midiLearn/x/controller" and
    // "midiLearn/x/channel" both give "x", which is kept once.
    QStringList names;
    for (const QString& key : settings.allKeys()) {
        if (key.startsWith(QStringLiteral("midiLearn/"))) {
            const QString name = key.section(u'/', 1, 1);
            if (!names.contains(name)) {
                names.push_back(name);
            }
        }
    }
    std::vector<midiLearn::Binding> loaded;
    for (const QString& name : names) {
        // The name comes from the settings file and may hold control characters, so the log gets
        // this escaped form while the lookup uses the raw one.
        const std::string shown = platform::escapeControls(name.toStdString());
        const std::optional<midiLearn::Control> control =
            midiLearn::controlNamed(name.toStdString());
        if (!control) {
            platform::logFormat(
                "Stored MIDI controller of \"%s\" ignored: no control has that name.",
                shown.c_str());
            continue;
        }
        bool controllerOk = false;
        bool channelOk = false;
        // A missing key gives an invalid value whose toInt reports failure, so a binding with only
        // one of its two keys is dropped below.
        const midiLearn::Binding binding{
            *control,
            settings.value(learnKey(name, QStringLiteral("controller"))).toInt(&controllerOk),
            settings.value(learnKey(name, QStringLiteral("channel"))).toInt(&channelOk)};
        if (!controllerOk || !channelOk || !midiLearn::holdsController(binding.controller) ||
            !midiLearn::holdsChannel(binding.channel)) {
            platform::logFormat(
                "Stored MIDI controller of %s ignored: use a controller of 0 ... %d on channel "
                "%d ... %d.",
                shown.c_str(), midiLearn::kHighestController, midiLearn::kLowestChannel,
                midiLearn::kHighestChannel);
            continue;
        }
        // One controller on one channel may move a single control. The first binding read keeps
        // the source, and a later one with the same source is logged and skipped.
        const auto taken = std::find_if(loaded.begin(), loaded.end(), [&](const auto& other) {
            return other.sameSource(binding);
        });
        if (taken != loaded.end()) {
            platform::logFormat(
                "Stored MIDI controller of %s ignored: controller %d on channel %d moves %s.",
                shown.c_str(), binding.controller, binding.channel,
                midiLearn::infoOf(taken->control).name);
            continue;
        }
        loaded.push_back(binding);
    }
    // The order of the stored keys thus does not show in the result, which matters because
    // InstrumentSettings compares its bindings element by element.
    std::sort(loaded.begin(), loaded.end(), midiLearn::inControlOrder);
    return loaded;
}

void saveBindings(QSettings& stored, const std::vector<midiLearn::Binding>& bindings) {
    // The whole group is cleared first; otherwise a binding the user removed would stay in the
    // store and come back at the next load.
    stored.remove(QStringLiteral("midiLearn"));
    for (const midiLearn::Binding& binding : bindings) {
        const QString name = QLatin1String(midiLearn::infoOf(binding.control).name);
        stored.setValue(learnKey(name, QStringLiteral("controller")), binding.controller);
        stored.setValue(learnKey(name, QStringLiteral("channel")), binding.channel);
    }
}

void saveSound(QSettings& stored, const SoundSettings& sound) {
    stored.setValue(QStringLiteral("sound/noteMode"),
                    QLatin1String(kNoteModeChoices[static_cast<std::size_t>(sound.noteMode)].name));
    stored.setValue(QStringLiteral("sound/timbre"),
                    QLatin1String(kTimbreChoices[static_cast<std::size_t>(sound.timbre)].name));
    // Written as whole numbers because loadMilliseconds reads them back with toInt.
    stored.setValue(QStringLiteral("sound/attackMs"), wholeMilliseconds(sound.attackMs));
    stored.setValue(QStringLiteral("sound/releaseMs"), wholeMilliseconds(sound.releaseMs));
    stored.setValue(QStringLiteral("sound/glideMs"), wholeMilliseconds(sound.glideMs));
}

// A stored slice length of 1 ... this many frames may come from a build with other bounds and
// is brought to the nearest bound quietly; anything else was never a slice length.
constexpr int kLongestLikelySliceFrames = 1 << 20;

// The result is within the bounds in either case; the test below decides only whether a line is
// logged. 0 or 2,000,000 is logged, as 2^20 is 1,048,576, while a length between 1 and that is
// moved quietly.
int sliceFramesFrom(int frames) {
    constexpr auto lowest = static_cast<int>(facts::kSliceFrames.lowest);
    constexpr auto highest = static_cast<int>(facts::kSliceFrames.highest);
    const int kept = std::clamp(frames, lowest, highest);
    if (frames < 1 || frames > kLongestLikelySliceFrames) {
        platform::logFormat("Stored slice length of %d frames out of %d ... %d: %d used.", frames,
                            lowest, highest, kept);
    }
    return kept;
}

}  // namespace

InstrumentSettings loadSettings() {
    const QSettings settings = store();
    InstrumentSettings loaded;
    bool ok = false;
    const int firstNote =
        settings.value(QStringLiteral("midi/firstNote"), loaded.midiFirstNote).toInt(&ok);
    if (ok && facts::kMidiFirstNote.holds(firstNote)) {
        loaded.midiFirstNote = firstNote;
    } else {
        platform::logFormat("Stored MIDI first note ignored: it is not a note of %d ... %d.",
                            facts::kMidiFirstNote.lowest, facts::kMidiFirstNote.highest);
    }
    // These texts are taken as stored, with no check and no log line; a missing key gives an empty
    // string.
    loaded.midiSource = settings.value(QStringLiteral("midi/source")).toString();
    loaded.midiDestination = settings.value(QStringLiteral("midi/destination")).toString();
    loaded.midiTuningMode = settings.value(QStringLiteral("midi/tuning")).toString();
    loaded.midiBendRange = facts::kBendRange.clamped(
        settings.value(QStringLiteral("midi/bendRange"), loaded.midiBendRange).toInt());
    loaded.midiUseChannel10 =
        settings.value(QStringLiteral("midi/useChannel10"), loaded.midiUseChannel10).toBool();
    loaded.keyboardMap = loadKeyboardMap(settings);
    loaded.midiLearn = loadBindings(settings);
    const QString backEnd = settings.value(QStringLiteral("audio/backEnd")).toString();
    // Empty is accepted before the lookup, since it means that no back end was chosen and deserves
    // no log line.
    if (backEnd.isEmpty() || backEndNamed(backEnd)) {
        loaded.audioBackEnd = backEnd;
    } else {
        platform::logLine("Stored audio back end ignored: use jack, pulse, alsa or null.");
    }
    loaded.audioDevice = settings.value(QStringLiteral("audio/device")).toString();
    // toInt sets the flag either way, so its result for the first note does not carry over.
    const int frames =
        settings.value(QStringLiteral("audio/sliceFrames"), loaded.sliceFrames).toInt(&ok);
    if (ok) {
        loaded.sliceFrames = sliceFramesFrom(frames);
    } else {
        platform::logLine("Stored slice length ignored: it is not a number of frames.");
    }
    loaded.sound = loadSound(settings);
    loaded.recordFlac =
        loadChoice(settings, QStringLiteral("record/fileType"), false, kRecordFileTypes,
                   "Stored recording file type ignored: use wav or flac.");
    loaded.recordFloat =
        loadChoice(settings, QStringLiteral("record/samples"), false, kRecordSampleFormats,
                   "Stored recording samples ignored: use pcm24 or float.");
    return loaded;
}

bool saveSettings(const InstrumentSettings& settings, bool withSliceFrames) {
    // The function only fills in values; whether they could be written is the answer of
    // settingsFile::store, passed on to the caller.
    return settingsFile::store([&](QSettings& stored) {
        stored.setValue(QStringLiteral("midi/firstNote"), settings.midiFirstNote);
        stored.setValue(QStringLiteral("midi/source"), settings.midiSource);
        stored.setValue(QStringLiteral("midi/destination"), settings.midiDestination);
        stored.setValue(QStringLiteral("midi/tuning"), settings.midiTuningMode);
        stored.setValue(QStringLiteral("midi/bendRange"), settings.midiBendRange);
        stored.setValue(QStringLiteral("midi/useChannel10"), settings.midiUseChannel10);
        saveKeyboardMap(stored, settings.keyboardMap);
        saveBindings(stored, settings.midiLearn);
        stored.setValue(QStringLiteral("audio/backEnd"), settings.audioBackEnd);
        stored.setValue(QStringLiteral("audio/device"), settings.audioDevice);
        // Leaving the key out does not remove it: a length stored earlier stays, and
        // sliceFramesStored still finds it.
        if (withSliceFrames) {
            stored.setValue(QStringLiteral("audio/sliceFrames"), settings.sliceFrames);
        }
        saveSound(stored, settings.sound);
        // false picks entry 0 and true entry 1, the same order loadChoice turns back into a bool.
        stored.setValue(QStringLiteral("record/fileType"),
                        QLatin1String(kRecordFileTypes[settings.recordFlac ? 1 : 0].name));
        stored.setValue(QStringLiteral("record/samples"),
                        QLatin1String(kRecordSampleFormats[settings.recordFloat ? 1 : 0].name));
    });
}

bool sliceFramesStored() {
    // Asks for the key itself, because after loadSettings a missing length looks the same as a
    // stored default.
    return store().contains(QStringLiteral("audio/sliceFrames"));
}

platform::OutputPreferences outputPreferencesOf(const InstrumentSettings& settings) {
    // The frames are raised to at least 0 before the cast, since -1 as an unsigned 32-bit number
    // would be 4,294,967,295.
    return {backEndNamed(settings.audioBackEnd), settings.audioDevice.toStdString(),
            static_cast<uint32_t>(std::max(settings.sliceFrames, 0))};
}
