#include "app/Settings.h"

#include <QSettings>

#include <algorithm>

#include "platform/Log.h"

namespace {

QSettings store() {
    return QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
}

std::optional<platform::AudioBackEnd> backEndNamed(const QString& name) {
    return platform::backEndNamed(name.toStdString());
}

}  // namespace

InstrumentSettings loadSettings() {
    const QSettings settings = store();
    InstrumentSettings loaded;
    bool ok = false;
    const int firstNote =
        settings.value(QStringLiteral("midi/firstNote"), loaded.midiFirstNote).toInt(&ok);
    if (ok && firstNote >= 0 && firstNote <= MidiMap::kHighestFirstNote) {
        loaded.midiFirstNote = firstNote;
    } else {
        platform::logLine("Stored MIDI first note ignored: it is not a note of 0 ... 88.");
    }
    loaded.midiSource = settings.value(QStringLiteral("midi/source")).toString();
    loaded.midiDestination = settings.value(QStringLiteral("midi/destination")).toString();
    loaded.midiTuningMode = settings.value(QStringLiteral("midi/tuning")).toString();
    loaded.midiBendRange =
        std::clamp(settings.value(QStringLiteral("midi/bendRange"), loaded.midiBendRange).toInt(),
                   1, kHighestMidiBendRange);
    const QString backEnd = settings.value(QStringLiteral("audio/backEnd")).toString();
    if (backEnd.isEmpty() || backEndNamed(backEnd)) {
        loaded.audioBackEnd = backEnd;
    } else {
        platform::logLine("Stored audio back end ignored: use jack, pulse, alsa or null.");
    }
    loaded.audioDevice = settings.value(QStringLiteral("audio/device")).toString();
    const int frames =
        settings.value(QStringLiteral("audio/sliceFrames"), loaded.sliceFrames).toInt(&ok);
    if (ok) {
        loaded.sliceFrames = std::clamp(frames, static_cast<int>(platform::kMinSliceFrames),
                                        static_cast<int>(platform::kMaxSliceFrames));
    } else {
        platform::logLine("Stored slice length ignored: it is not a number of frames.");
    }
    return loaded;
}

void saveSettings(const InstrumentSettings& settings, bool withSliceFrames) {
    QSettings stored = store();
    stored.setValue(QStringLiteral("midi/firstNote"), settings.midiFirstNote);
    stored.setValue(QStringLiteral("midi/source"), settings.midiSource);
    stored.setValue(QStringLiteral("midi/destination"), settings.midiDestination);
    stored.setValue(QStringLiteral("midi/tuning"), settings.midiTuningMode);
    stored.setValue(QStringLiteral("midi/bendRange"), settings.midiBendRange);
    stored.setValue(QStringLiteral("audio/backEnd"), settings.audioBackEnd);
    stored.setValue(QStringLiteral("audio/device"), settings.audioDevice);
    if (withSliceFrames) {
        stored.setValue(QStringLiteral("audio/sliceFrames"), settings.sliceFrames);
    }
}

bool sliceFramesStored() {
    return store().contains(QStringLiteral("audio/sliceFrames"));
}

platform::OutputPreferences outputPreferencesOf(const InstrumentSettings& settings) {
    return {backEndNamed(settings.audioBackEnd), settings.audioDevice.toStdString(),
            static_cast<uint32_t>(std::max(settings.sliceFrames, 0))};
}
