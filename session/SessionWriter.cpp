/*
 * Turns a Session into the bytes of its JSON text, building from the inside out: rows go into a
 * keyboard, keyboards into the presets and the top object, which is then printed indented. The
 * current keyboard and the presets share one keyboard layout. QJsonObject sorts its keys itself,
 * so the order of the inserts does not show in the output.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>

#include "session/JsonNumber.h"
#include "session/SessionFormat.h"
#include "session/SessionJson.h"

namespace session {

namespace {

using format::key;

QJsonObject jsonOfRow(const RowSetting& row) {
    QJsonObject object;
    object.insert(key(format::kX2), row.x2);
    object.insert(key(format::kX3), row.x3);
    object.insert(key(format::kX5), row.x5);
    object.insert(key(format::kX7), row.x7);
    object.insert(key(format::kFirstPartial), row.firstPartial);
    return object;
}

QJsonObject jsonOfKeyboard(const Keyboard& keyboard) {
    QJsonArray rows;
    for (const RowSetting& row : keyboard.rows) {
        rows.append(jsonOfRow(row));
    }
    // Keeps the vector's order, which keyboardOf fills bottom first; pushing the elements in array
    // order rebuilds the same stack.
    QJsonArray stack;
    for (const double entry : keyboard.stack) {
        stack.append(jsonOfDouble(entry));
    }
    QJsonObject object;
    object.insert(key(format::kRows), rows);
    object.insert(key(format::kCascade), keyboard.cascade);
    object.insert(key(format::kBaseFreq), jsonOfDouble(keyboard.baseFreq));
    object.insert(key(format::kStack), stack);
    return object;
}

QJsonObject jsonOfSound(const SoundSettings& sound) {
    QJsonObject object;
    // The enumerator's value is the index into the name table, so enum and table must keep the
    // same order; the timbre below works alike.
    object.insert(key(format::kMode),
                  key(format::kModeNames[static_cast<std::size_t>(sound.noteMode)]));
    object.insert(key(format::kTimbre),
                  key(format::kTimbreNames[static_cast<std::size_t>(sound.timbre)]));
    object.insert(key(format::kAttackMs), jsonOfDouble(sound.attackMs));
    object.insert(key(format::kReleaseMs), jsonOfDouble(sound.releaseMs));
    object.insert(key(format::kGlideMs), jsonOfDouble(sound.glideMs));
    return object;
}

}  // namespace

QByteArray sessionToJson(const Session& session) {
    QJsonArray presets;
    for (const std::optional<Preset>& preset : session.presets) {
        // An empty slot is written as null, not left out, so later presets keep their index: with
        // slot 1 empty, slot 2 is still element 2.
        if (!preset) {
            presets.append(QJsonValue(QJsonValue::Null));
            continue;
        }
        QJsonObject object;
        object.insert(key(format::kName), preset->name);
        object.insert(key(format::kKeyboard), jsonOfKeyboard(preset->keyboard));
        presets.append(object);
    }
    QJsonObject top;
    top.insert(key(format::kFormat), key(format::kFormatName));
    // Text, not a number, so that minor version 10 stays distinct from 1: as numbers 1.10 and 1.1
    // would be equal.
    top.insert(key(format::kVersion),
               QStringLiteral("%1.%2").arg(format::kMajorVersion).arg(format::kMinorVersion));
    top.insert(key(format::kKeyboard), jsonOfKeyboard(session.keyboard));
    top.insert(key(format::kPresets), presets);
    top.insert(key(format::kVolume), jsonOfDouble(session.volume));
    // Without sound settings the key is absent, not null.
    if (session.sound) {
        top.insert(key(format::kSound), jsonOfSound(*session.sound));
    }
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

}  // namespace session
