/*
 * Turns the text of a session file into a Session or a reason for refusing it. sessionFromJson()
 * parses the text, lets readVersion() decide whether the format can be read, and then has a Reader
 * descend from the top level through keyboard, rows, presets and sound. The Reader fills a local
 * Session piece by piece and stops at the first fault; the caller receives that Session only when
 * the whole read succeeded. A newer minor version makes the Reader skip unknown fields, and their
 * paths end up in the note.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstddef>

#include "session/JsonFieldReader.h"
#include "session/SessionFormat.h"
#include "session/SessionJson.h"

namespace session {

namespace {

using format::key;

// Reads one session object, stopping at the first fault, which problem() then names.
class Reader : public JsonFieldReader {
  public:
    using JsonFieldReader::JsonFieldReader;

    // On false the session may be partly filled, and the caller has to discard it.
    bool readSession(const QJsonObject& top, Session& session);

  private:
    bool readRow(const QJsonValue& value, const QString& path, RowSetting& row);
    bool readKeyboard(const QJsonValue& value, const QString& path, Keyboard& keyboard);
    bool readPreset(const QJsonValue& value, const QString& path, std::optional<Preset>& preset);
    bool readSound(const QJsonValue& value, const QString& path, SoundSettings& sound);
};

bool Reader::readRow(const QJsonValue& value, const QString& path, RowSetting& row) {
    QJsonObject object;
    if (!objectAt(value, path, object) ||
        !knownFields(object, path,
                     {format::kX2, format::kX3, format::kX5, format::kX7, format::kFirstPartial})) {
        return false;
    }
    // Ties each name to the member it fills, so that the four share one check. A further exponent
    // needs an entry here and in the list of known fields above.
    const std::pair<const char*, int32_t*> exponents[] = {{format::kX2, &row.x2},
                                                          {format::kX3, &row.x3},
                                                          {format::kX5, &row.x5},
                                                          {format::kX7, &row.x7}};
    QJsonValue part;
    for (const auto& [name, target] : exponents) {
        // The field's own path is built for integerAt(), while field() gets the path of the row.
        // The exponent range is symmetric around 0.
        if (!field(object, path, name, part) ||
            !integerAt(part, child(path, name), -kExponentLimit, kExponentLimit, *target)) {
            return false;
        }
    }
    // Kept out of the loop because its range differs from that of the exponents.
    return field(object, path, format::kFirstPartial, part) &&
           integerAt(part, child(path, format::kFirstPartial), facts::kFirstPartial.lowest,
                     kHighestFirstPartial, row.firstPartial);
}

// Serves both the current keyboard and the one inside each preset; path tells them apart in
// messages. All four fields are required.
bool Reader::readKeyboard(const QJsonValue& value, const QString& path, Keyboard& keyboard) {
    QJsonObject object;
    if (!objectAt(value, path, object) ||
        !knownFields(object, path,
                     {format::kRows, format::kCascade, format::kBaseFreq, format::kStack})) {
        return false;
    }
    QJsonValue part;
    QJsonArray rows;
    const QString rowsPath = child(path, format::kRows);
    if (!field(object, path, format::kRows, part) ||
        !arrayAt(part, rowsPath, kRowCount, kRowCount, rows)) {
        return false;
    }
    // arrayAt() has made sure of exactly kRowCount entries, so i is valid in both the JSON array
    // and keyboard.rows.
    for (qsizetype i = 0; i < kRowCount; ++i) {
        if (!readRow(rows.at(i), item(rowsPath, i), keyboard.rows[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    if (!field(object, path, format::kCascade, part)) {
        return false;
    }
    // toBool() would quietly turn any other type into false.
    if (!part.isBool()) {
        return wrongType(child(path, format::kCascade), "true or false", part);
    }
    keyboard.cascade = part.toBool();
    // Only the type is checked: the strings for NaN and the infinities are accepted here, as they
    // are for the stack entries below.
    if (!field(object, path, format::kBaseFreq, part) ||
        !doubleAt(part, child(path, format::kBaseFreq), keyboard.baseFreq)) {
        return false;
    }
    QJsonArray stack;
    const QString stackPath = child(path, format::kStack);
    if (!field(object, path, format::kStack, part) ||
        !arrayAt(part, stackPath, 0, kStackCapacity, stack)) {
        return false;
    }
    // Sized first so that doubleAt() can write each entry in place. The capacity was checked
    // above, and an empty array gives an empty stack.
    keyboard.stack.assign(static_cast<std::size_t>(stack.size()), 0.0);
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (!doubleAt(stack.at(i), item(stackPath, i),
                      keyboard.stack[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

bool Reader::readPreset(const QJsonValue& value, const QString& path,
                        std::optional<Preset>& preset) {
    // A null entry is an empty preset slot. Slots are stored by position, so an empty one still
    // needs its entry in the array.
    if (value.isNull()) {
        preset.reset();
        return true;
    }
    QJsonObject object;
    // Checked here and not with objectAt(), whose message would not say that null is allowed as
    // well.
    if (!value.isObject()) {
        return wrongType(path, "an object or null", value);
    }
    object = value.toObject();
    if (!knownFields(object, path, {format::kName, format::kKeyboard})) {
        return false;
    }
    Preset result;
    const QJsonValue name = object.value(key(format::kName));
    // The name is optional, unlike the keyboard: without it the name stays empty and presetTitle()
    // shows the fixed title.
    if (!name.isUndefined()) {
        if (!name.isString()) {
            return wrongType(child(path, format::kName), "a string", name);
        }
        result.name = name.toString();
        // size() counts UTF-16 code units, so a character outside the basic plane counts as two:
        // 33 of them make 66 and are refused at a limit of 64.
        if (result.name.size() > kLongestPresetName) {
            return fail(child(path, format::kName), QStringLiteral("%1 characters, at most %2")
                                                        .arg(result.name.size())
                                                        .arg(kLongestPresetName));
        }
    }
    QJsonValue keyboard;
    if (!field(object, path, format::kKeyboard, keyboard) ||
        !readKeyboard(keyboard, child(path, format::kKeyboard), result.keyboard)) {
        return false;
    }
    // Assigned only now, so a fault in the name or the keyboard leaves the slot as it was.
    preset = std::move(result);
    return true;
}

// Every field of the sound settings may be left out; it then keeps its default.
bool Reader::readSound(const QJsonValue& value, const QString& path, SoundSettings& sound) {
    QJsonObject object;
    if (!objectAt(value, path, object) ||
        !knownFields(object, path,
                     {format::kMode, format::kTimbre, format::kAttackMs, format::kReleaseMs,
                      format::kGlideMs})) {
        return false;
    }
    // A field set to null counts as present and then fails its type check; only a missing key
    // keeps the default.
    const auto present = [&object](const char* name) {
        return !object.value(key(name)).isUndefined();
    };
    const auto at = [&object](const char* name) { return object.value(key(name)); };
    // The test for presence comes first, because nameAt() would refuse a missing value as "found
    // nothing".
    if (present(format::kMode) && !nameAt(at(format::kMode), child(path, format::kMode),
                                          format::kModeNames, sound.noteMode)) {
        return false;
    }
    if (present(format::kTimbre) && !nameAt(at(format::kTimbre), child(path, format::kTimbre),
                                            format::kTimbreNames, sound.timbre)) {
        return false;
    }
    const std::pair<const char*, double*> times[] = {{format::kAttackMs, &sound.attackMs},
                                                     {format::kReleaseMs, &sound.releaseMs},
                                                     {format::kGlideMs, &sound.glideMs}};
    for (const auto& [name, target] : times) {
        // The lower bound is 0 for all three times, as a file may hold times from 0 on. NaN is
        // refused along with values out of range.
        if (present(name) &&
            !boundedDoubleAt(at(name), child(path, name), 0.0, kLongestTimeMs, *target)) {
            return false;
        }
    }
    return true;
}

bool Reader::readSession(const QJsonObject& top, Session& session) {
    // The format name and version are listed although readVersion() has already dealt with them;
    // otherwise they would count as unknown fields here.
    if (!knownFields(top, QString(),
                     {format::kFormat, format::kVersion, format::kKeyboard, format::kPresets,
                      format::kVolume, format::kSound})) {
        return false;
    }
    QJsonValue part;
    // The object's path is empty at the top level, so field paths start with the bare name, as in
    // "keyboard.rows[1].x3".
    if (!field(top, QString(), format::kKeyboard, part) ||
        !readKeyboard(part, QLatin1String(format::kKeyboard), session.keyboard)) {
        return false;
    }
    QJsonArray presets;
    const QString presetsPath = QLatin1String(format::kPresets);
    // Exactly kPresetCount entries are required, which keeps the index of the loop below within
    // session.presets.
    if (!field(top, QString(), format::kPresets, part) ||
        !arrayAt(part, presetsPath, kPresetCount, kPresetCount, presets)) {
        return false;
    }
    for (qsizetype i = 0; i < kPresetCount; ++i) {
        if (!readPreset(presets.at(i), item(presetsPath, i),
                        session.presets[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    if (!field(top, QString(), format::kVolume, part) ||
        !boundedDoubleAt(part, QLatin1String(format::kVolume), kLowestVolume, kHighestVolume,
                         session.volume)) {
        return false;
    }
    part = top.value(key(format::kSound));
    // A missing "sound" leaves session.sound empty, whereas an empty object, "sound": {}, gives
    // settings that hold the defaults.
    if (!part.isUndefined()) {
        SoundSettings sound;
        if (!readSound(part, QLatin1String(format::kSound), sound)) {
            return false;
        }
        session.sound = sound;
    }
    return true;
}

// Compared number by number, not as text, so that minor version 10 counts as newer than 9.
struct Version {
    int major = 0;
    int minor = 0;
};

// The format name and the version come first: they say whether the rest can be read at all.
std::optional<Version> readVersion(const QJsonObject& top, QString& problem) {
    // toString() gives an empty string for a missing field or one of another type, so these cases
    // fail the same comparison as a wrong name.
    if (top.value(key(format::kFormat)).toString() != QLatin1String(format::kFormatName)) {
        problem = QStringLiteral("not a justkeys session (no \"%1\": \"%2\")")
                      .arg(QLatin1String(format::kFormat), QLatin1String(format::kFormatName));
        return std::nullopt;
    }
    const QJsonValue value = top.value(key(format::kVersion));
    if (value.isUndefined()) {
        problem = QStringLiteral("\"%1\" is missing").arg(QLatin1String(format::kVersion));
        return std::nullopt;
    }
    if (!value.isString()) {
        problem = QStringLiteral("%1: expected a string, found %2")
                      .arg(QLatin1String(format::kVersion), describe(value));
        return std::nullopt;
    }
    // At most six digits a part keeps both numbers, up to 999999, within an int, so toInt() below
    // cannot overflow. The expression is static so that it is built only once.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6})\\.(\\d{1,6})$"));
    const QRegularExpressionMatch match = form.match(value.toString());
    if (!match.hasMatch()) {
        problem = QStringLiteral("%1: %2 is not of the form MAJOR.MINOR")
                      .arg(QLatin1String(format::kVersion), quoted(value.toString()));
        return std::nullopt;
    }
    const Version version{match.captured(1).toInt(), match.captured(2).toInt()};
    // The major version has to be equal, so older ones are refused as well as newer ones. With
    // format 1.0 here, "2.0" ends at this point, while "1.3" passes and is read as a newer minor
    // version.
    if (version.major != format::kMajorVersion) {
        problem = QStringLiteral(
                      "%1: session format %2 is not supported; this version of "
                      "justkeys opens format %3")
                      .arg(QLatin1String(format::kVersion), value.toString())
                      .arg(format::kMajorVersion);
        return std::nullopt;
    }
    return version;
}

QString newerVersionNote(const QString& fileName, const QString& version,
                         const QStringList& leftOut) {
    const QString start = QStringLiteral(
                              "\"%1\" was written by a newer justkeys (session "
                              "format %2): opened")
                              .arg(fileName, version);
    if (leftOut.isEmpty()) {
        return start + QStringLiteral("; every field is known to this version");
    }
    return start + QStringLiteral(", leaving out what this version does not know (%1)")
                       .arg(leftOut.join(QStringLiteral(", ")));
}

}  // namespace

// Each early return leaves result.session empty and sets error; note is set only after a
// successful read.
ReadResult sessionFromJson(const QByteArray& text, const QString& fileName) {
    ReadResult result;
    const QString refusal = QStringLiteral("Cannot open \"%1\": ").arg(fileName);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = refusal + QStringLiteral("not JSON (%1 at character %2)")
                                     .arg(parseError.errorString())
                                     .arg(parseError.offset);
        return result;
    }
    // Valid JSON can also have an array at the top level, for which object() would give an empty
    // object.
    if (!document.isObject()) {
        result.error = refusal + QStringLiteral(
                                     "not a justkeys session (the top level is not "
                                     "a JSON object)");
        return result;
    }
    const QJsonObject top = document.object();
    QString problem;
    const std::optional<Version> version = readVersion(top, problem);
    if (!version) {
        result.error = refusal + problem;
        return result;
    }
    // Only a higher minor version relaxes the check for unknown fields: with 1.0 here, a "1.1"
    // file may hold extra ones and a "1.0" file may not.
    Reader reader(version->minor > format::kMinorVersion);
    Session session;
    // A local Session takes the values, so what was read before a fault is dropped with it.
    if (!reader.readSession(top, session)) {
        result.error = refusal + reader.problem();
        return result;
    }
    // Has to follow the read, since that is what fills leftOut(). The version is quoted as the
    // file writes it.
    if (version->minor > format::kMinorVersion) {
        result.note = newerVersionNote(fileName, top.value(key(format::kVersion)).toString(),
                                       reader.leftOut());
    }
    result.session = std::move(session);
    return result;
}

}  // namespace session
