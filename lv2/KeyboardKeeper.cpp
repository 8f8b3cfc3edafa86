/*
 * Turns keyboard settings into key frequencies and keeps the last session whose keyboard could be
 * made. Control-port values, JSON text and session files all pass through frequenciesOf(), and the
 * stored session changes only when that yields frequencies, so a refused keyboard leaves the old
 * one standing. json() and values() read the stored session back under the same mutex the writers
 * take.
 */
#include "lv2/KeyboardKeeper.h"

#include <cstddef>

#include "session/SessionFile.h"
#include "session/SessionJson.h"
#include "session/SessionState.h"

namespace lv2plugin {

namespace {

// The exponents go in as 2, 3, 5, 7, the order values() reads them back in; the two must change
// together, or a keyboard would differ from the ports that set it.
session::RowSetting rowSetting(const RowValues& row) {
    return {row.exponents[0], row.exponents[1], row.exponents[2], row.exponents[3],
            row.firstPartial};
}

}  // namespace

std::optional<audio::voices::KeyFrequencies> frequenciesOf(const session::Keyboard& keyboard) {
    const std::unique_ptr<State> state = session::stateOf(keyboard);
    if (!state) {
        return std::nullopt;
    }
    audio::voices::KeyFrequencies frequencies{};
    // Rows count from 1 but tags from 0: the first key is row 1, tag 0 and the last row 4, tag 9.
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        for (int32_t tag = 0; tag < facts::kKeysPerRow; ++tag) {
            frequencies[static_cast<std::size_t>(audio::voices::keyIndex(row, tag))] =
                state->keyFreqInRow(row, tag);
        }
    }
    return frequencies;
}

std::optional<audio::voices::KeyFrequencies> KeyboardKeeper::applyPorts(
    const KeyboardValues& values) {
    // Held from the copy to the store: if it were released between, a session adopted on another
    // thread could have its keyboard overwritten by one built on the older copy.
    const std::lock_guard lock(mutex_);
    session::Keyboard keyboard = session_.keyboard;
    for (std::size_t row = 0; row < keyboard.rows.size(); ++row) {
        keyboard.rows[row] = rowSetting(values.rows[row]);
    }
    keyboard.baseFreq = values.baseFreq;
    keyboard.cascade = values.cascade;
    std::optional<audio::voices::KeyFrequencies> frequencies = frequenciesOf(keyboard);
    if (frequencies) {
        session_.keyboard = std::move(keyboard);
    }
    return frequencies;
}

std::optional<audio::voices::KeyFrequencies> KeyboardKeeper::adopt(
    const session::Session& session) {
    // Worked out before locking, since it reads only the argument; the lock covers just the
    // replacement.
    std::optional<audio::voices::KeyFrequencies> frequencies = frequenciesOf(session.keyboard);
    if (frequencies) {
        const std::lock_guard lock(mutex_);
        session_ = session;
    }
    return frequencies;
}

std::optional<audio::voices::KeyFrequencies> KeyboardKeeper::adoptJson(const QByteArray& json,
                                                                       const QString& name,
                                                                       QString& error) {
    const session::ReadResult read = session::sessionFromJson(json, name);
    if (!read.session) {
        error = read.error;
        return std::nullopt;
    }
    return adopt(*read.session);
}

std::optional<audio::voices::KeyFrequencies> KeyboardKeeper::adoptFile(const QString& path,
                                                                       QString& error) {
    const session::ReadResult read = session::loadSession(path);
    if (!read.session) {
        error = read.error;
        return std::nullopt;
    }
    return adopt(*read.session);
}

QByteArray KeyboardKeeper::json(double volume, const facts::SoundSettings& sound) const {
    session::Session copy;
    {
        // Only the copy needs the lock, so writing the JSON holds up no other thread. The volume
        // and sound given change the copy, not the stored session.
        const std::lock_guard lock(mutex_);
        copy = session_;
    }
    copy.volume = volume;
    copy.sound = sound;
    return session::sessionToJson(copy);
}

KeyboardValues KeyboardKeeper::values() const {
    const std::lock_guard lock(mutex_);
    KeyboardValues values;
    for (std::size_t row = 0; row < values.rows.size(); ++row) {
        const session::RowSetting& setting = session_.keyboard.rows[row];
        values.rows[row] = {{setting.x2, setting.x3, setting.x5, setting.x7}, setting.firstPartial};
    }
    values.baseFreq = session_.keyboard.baseFreq;
    values.cascade = session_.keyboard.cascade;
    return values;
}

}  // namespace lv2plugin
