/*
 * Spoils a valid session file in many ways and checks that loading refuses each one with an exact
 * message and leaves its bytes alone. The table kRefusals pairs a fault with its reason: an Edit
 * changes the JSON object from validTop, while an entry without an edit supplies the whole text.
 * Edits made by set and removeField go through editValue, which changes one nested value and
 * rebuilds everything around it. The other tests cover a missing file and files that open, among
 * them those of a newer minor version, which load with a note.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <variant>
#include <vector>

#include "session/SessionFile.h"
#include "session/SessionJson.h"

namespace {

using Edit = std::function<void(QJsonObject&)>;

// A valid file with a preset and sound settings, so that every field has a value to spoil.
QJsonObject validTop() {
    session::Session s;
    // The preset copies the keyboard before the next line fills the stack, so the two stacks
    // differ. Index 2 is the slot that the preset edits below walk into.
    s.presets[2] = session::Preset{s.keyboard, QStringLiteral("fifths")};
    s.keyboard.stack = {22.0, 33.0};
    // The sound settings are optional and absent from a default session. Without this line the
    // JSON would have no "sound" object for paths such as {"sound", "mode"} to enter.
    s.sound = session::SoundSettings{};
    return QJsonDocument::fromJson(session::sessionToJson(s)).object();
}

// Edits the value at a path of object keys and array indices, e.g. {"keyboard", "rows", 1}.
using Step = std::variant<const char*, int>;

// Returns a changed copy of value, because Qt's JSON containers are values and a change to a
// nested copy does not reach its parent. For {"keyboard", "rows", 1, "x3"} the calls run with at =
// 0 to 3; at 3 the path ends and edit is applied, then each caller stores the result in its own
// copy on the way back. The path needs at least one step, a string for an object and an int for an
// array: a step of the wrong kind makes std::get throw.
QJsonValue editValue(QJsonValue value, const std::vector<Step>& path, std::size_t at,
                     const std::function<void(QJsonValueRef)>& edit) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // Indexing a missing key inserts it with a null value, which is how set can add unknown
        // fields such as "colour".
        QJsonValueRef ref = object[QLatin1String(std::get<const char*>(path[at]))];
        if (at + 1 == path.size()) {
            edit(ref);
        } else {
            // The recursive call worked on a copy, so its result has to be assigned through the
            // reference or the edit would be lost.
            ref = editValue(QJsonValue(ref), path, at + 1, edit);
        }
        return object;
    }
    // Whatever is not an object is taken as an array. The index must already exist, since an
    // array, unlike an object, does not grow when indexed this way.
    QJsonArray array = value.toArray();
    QJsonValueRef ref = array[std::get<int>(path[at])];
    if (at + 1 == path.size()) {
        edit(ref);
    } else {
        ref = editValue(QJsonValue(ref), path, at + 1, edit);
    }
    return array;
}

// Builds an edit without running it. The path and value are captured by copy because the table
// keeps the edit long after the arguments are gone; the inner lambda may hold a reference, as it
// runs before the outer one returns.
Edit set(std::vector<Step> path, QJsonValue value) {
    return [path, value](QJsonObject& top) {
        top = editValue(top, path, 0, [&value](QJsonValueRef ref) { ref = value; }).toObject();
    };
}

// The path leads to the object that holds the field, not to the field itself: {"keyboard", "rows",
// 3} with "x7" takes x7 out of the fourth row.
Edit removeField(std::vector<Step> parent, const char* name) {
    return [parent, name](QJsonObject& top) {
        // An empty path means the top level. It is handled here because editValue reads a step
        // before anything else.
        if (parent.empty()) {
            top.remove(QLatin1String(name));
            return;
        }
        top = editValue(top, parent, 0, [name](QJsonValueRef ref) {
                  // toObject gives a copy, so the shortened object must be stored back through the
                  // reference.
                  QJsonObject object = ref.toObject();
                  object.remove(QLatin1String(name));
                  ref = object;
              }).toObject();
    };
}

// Gives arrays whose length is the point, such as 129 numbers against a limit of 128. The five
// rows are empty objects, yet the message expected is about their count, so the count has to be
// checked before the fields of each row.
QJsonArray filled(int count, QJsonValue value) {
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        array.append(value);
    }
    return array;
}

// One entry uses either edit or text. A nullptr edit becomes an empty std::function, which tests
// as false and selects the text.
struct Refusal {
    const char* name;
    Edit edit;         // spoils a valid file, or
    const char* text;  // is the whole file when there is no edit
    // Holds only what follows the file name; the test puts "Cannot open" and the path in front.
    const char* reason;
};

// Places in the messages are written as paths with indices from 0, so keyboard.rows[3] is the
// fourth row. Range faults mostly sit just past an end: 99 and -99 against -98 ... 98, 4.9 against
// 5. The first partial 2147483639 is one too many because the last of a row's ten keys lies 9
// higher: 2147483638 + 9 is 2147483647, the largest 32-bit signed integer. The strings "nan" and
// "inf" are read as numbers, then fail the range check.
const Refusal kRefusals[] = {
    {"not JSON", nullptr, "{\"format\": ", "not JSON (unterminated object at character 11)"},
    {"text after the object", nullptr, "{} {}",
     "not JSON (garbage at the end of the document at character 3)"},
    {"top level an array", nullptr, "[]",
     "not a justkeys session (the top level is not a JSON object)"},
    {"no format", removeField({}, "format"), nullptr,
     "not a justkeys session (no \"format\": \"justkeys session\")"},
    {"another format", set({"format"}, QStringLiteral("justkeys settings")), nullptr,
     "not a justkeys session (no \"format\": \"justkeys session\")"},
    {"no version", removeField({}, "version"), nullptr, "\"version\" is missing"},
    {"version a number", set({"version"}, 1), nullptr, "version: expected a string, found 1"},
    {"version malformed", set({"version"}, QStringLiteral("1")), nullptr,
     "version: \"1\" is not of the form MAJOR.MINOR"},
    {"newer major version", set({"version"}, QStringLiteral("2.0")), nullptr,
     "version: session format 2.0 is not supported; this version of justkeys opens format 1"},
    {"older major version", set({"version"}, QStringLiteral("0.9")), nullptr,
     "version: session format 0.9 is not supported; this version of justkeys opens format 1"},
    {"unknown field in this version", set({"colour"}, QStringLiteral("blue")), nullptr,
     "colour: unknown field"},
    {"unknown row field", set({"keyboard", "rows", 3, "x11"}, 0), nullptr,
     "keyboard.rows[3].x11: unknown field"},
    {"no keyboard", removeField({}, "keyboard"), nullptr, "\"keyboard\" is missing"},
    {"keyboard a number", set({"keyboard"}, 3), nullptr, "keyboard: expected an object, found 3"},
    {"five rows", set({"keyboard", "rows"}, filled(5, QJsonObject())), nullptr,
     "keyboard.rows: 5 entries, expected 4"},
    {"exponent above 98", set({"keyboard", "rows", 1, "x3"}, 99), nullptr,
     "keyboard.rows[1].x3: 99 is out of range (-98 ... 98)"},
    {"exponent below -98", set({"keyboard", "rows", 0, "x7"}, -99), nullptr,
     "keyboard.rows[0].x7: -99 is out of range (-98 ... 98)"},
    {"exponent a fraction", set({"keyboard", "rows", 2, "x5"}, 1.5), nullptr,
     "keyboard.rows[2].x5: expected an integer, found 1.5"},
    {"exponent a string", set({"keyboard", "rows", 2, "x2"}, QStringLiteral("3")), nullptr,
     "keyboard.rows[2].x2: expected an integer, found a string"},
    {"exponent huge", set({"keyboard", "rows", 2, "x2"}, 1e300), nullptr,
     "keyboard.rows[2].x2: 1e+300 is out of range (-98 ... 98)"},
    {"exponent missing", removeField({"keyboard", "rows", 3}, "x7"), nullptr,
     "keyboard.rows[3]: \"x7\" is missing"},
    {"first partial 0", set({"keyboard", "rows", 0, "firstPartial"}, 0), nullptr,
     "keyboard.rows[0].firstPartial: 0 is out of range (1 ... 2147483638)"},
    {"first partial past the last key", set({"keyboard", "rows", 0, "firstPartial"}, 2147483639),
     nullptr, "keyboard.rows[0].firstPartial: 2147483639 is out of range (1 ... 2147483638)"},
    {"cascade a number", set({"keyboard", "cascade"}, 1), nullptr,
     "keyboard.cascade: expected true or false, found 1"},
    {"base frequency a word", set({"keyboard", "baseFreq"}, QStringLiteral("fast")), nullptr,
     "keyboard.baseFreq: expected a number, found a string"},
    {"base frequency null", set({"keyboard", "baseFreq"}, QJsonValue()), nullptr,
     "keyboard.baseFreq: expected a number, found null"},
    {"stack deeper than 128", set({"keyboard", "stack"}, filled(129, 22.0)), nullptr,
     "keyboard.stack: 129 entries, at most 128"},
    {"stack entry true", set({"keyboard", "stack", 1}, true), nullptr,
     "keyboard.stack[1]: expected a number, found true"},
    {"eleven presets", set({"presets"}, filled(11, QJsonValue())), nullptr,
     "presets: 11 entries, expected 12"},
    {"preset a number", set({"presets", 4}, 5), nullptr,
     "presets[4]: expected an object or null, found 5"},
    {"preset name too long", set({"presets", 2, "name"}, QString(65, u'a')), nullptr,
     "presets[2].name: 65 characters, at most 64"},
    {"preset name a number", set({"presets", 2, "name"}, 7), nullptr,
     "presets[2].name: expected a string, found 7"},
    {"preset exponent", set({"presets", 2, "keyboard", "rows", 0, "x2"}, 100), nullptr,
     "presets[2].keyboard.rows[0].x2: 100 is out of range (-98 ... 98)"},
    {"preset stack", set({"presets", 2, "keyboard", "stack"}, filled(200, 1.0)), nullptr,
     "presets[2].keyboard.stack: 200 entries, at most 128"},
    {"volume below 5", set({"volume"}, 4.9), nullptr, "volume: 4.9 is out of range (5 ... 50)"},
    {"volume nan", set({"volume"}, QStringLiteral("nan")), nullptr,
     "volume: nan is out of range (5 ... 50)"},
    {"no volume", removeField({}, "volume"), nullptr, "\"volume\" is missing"},
    {"sound an array", set({"sound"}, QJsonArray()), nullptr,
     "sound: expected an object, found an array"},
    {"sound mode unknown", set({"sound", "mode"}, QStringLiteral("loud")), nullptr,
     "sound.mode: \"loud\" is not one of \"short\", \"held\", \"latch\""},
    {"sound timbre a number", set({"sound", "timbre"}, 2), nullptr,
     "sound.timbre: expected a string, found 2"},
    {"attack negative", set({"sound", "attackMs"}, -1), nullptr,
     "sound.attackMs: -1 is out of range (0 ... 10000)"},
    {"glide infinite", set({"sound", "glideMs"}, QStringLiteral("inf")), nullptr,
     "sound.glideMs: inf is out of range (0 ... 10000)"},
    {"newer minor version still checks its fields",
     [](QJsonObject& top) {
         // A newer minor version excuses unknown fields only; a known field keeps its range, so 99
         // is refused here as well. On the next line set merely builds the edit, and the trailing
         // (top) runs it.
         top[QStringLiteral("version")] = QStringLiteral("1.4");
         set({"keyboard", "rows", 1, "x3"}, 99)(top);
     },
     nullptr, "keyboard.rows[1].x3: 99 is out of range (-98 ... 98)"},
};

class SessionRefusalTest : public ::testing::Test {
  protected:
    // Each call reuses the same path and Truncate drops the previous text. The local QFile closes
    // on return, which flushes its buffer, so a caller can load the file at once.
    QString write(const QByteArray& text) {
        const QString path = dir_.filePath(QStringLiteral("bad.justkeys"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(SessionRefusalTest, EachFaultIsNamedAndTheFileStaysAsItWas) {
    for (const Refusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        // For an entry with an edit the pointer is null, which QByteArray accepts as an empty
        // array; the block below then replaces it.
        QByteArray text = refusal.text;
        if (refusal.edit) {
            QJsonObject top = validTop();
            refusal.edit(top);
            text = QJsonDocument(top).toJson();
        }
        const QString path = write(text);
        const session::ReadResult read = session::loadSession(path);
        EXPECT_FALSE(read.session);
        EXPECT_EQ(read.error.toStdString(), QStringLiteral("Cannot open \"%1\": %2")
                                                .arg(path, QLatin1String(refusal.reason))
                                                .toStdString());
        // Reads the bytes again after the refusal, to show that loading did not rewrite, repair or
        // empty the file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text);
    }
}

// Loads the same object with no edit. Were this to fail, the refusals above could come from
// validTop and not from their edits.
TEST_F(SessionRefusalTest, TheValidFileOpens) {
    const session::ReadResult read =
        session::loadSession(write(QJsonDocument(validTop()).toJson()));
    ASSERT_TRUE(read.session) << read.error.toStdString();
    EXPECT_EQ(read.session->presets[2]->name, QStringLiteral("fifths"));
}

TEST_F(SessionRefusalTest, AMissingFileSaysSo) {
    const QString path = dir_.filePath(QStringLiteral("none.justkeys"));
    // The part in brackets is the system's own text for a file that does not exist.
    EXPECT_EQ(session::loadSession(path).error,
              QStringLiteral("Cannot open \"%1\": the file cannot be read (No such file or "
                             "directory)")
                  .arg(path));
}

TEST_F(SessionRefusalTest, ANewerMinorVersionOpensAndNamesWhatItLeftOut) {
    QJsonObject top = validTop();
    top[QStringLiteral("version")] = QStringLiteral("1.7");
    // One unknown field goes to the top level and one inside a preset, so the note has to give a
    // path for the nested one. It is expected to name tempo first, although "presets" sorts before
    // "tempo" in the JSON text.
    top[QStringLiteral("tempo")] = 120;
    set({"presets", 2, "colour"}, QStringLiteral("red"))(top);
    const QString path = write(QJsonDocument(top).toJson());
    const session::ReadResult read = session::loadSession(path);
    ASSERT_TRUE(read.session) << read.error.toStdString();
    EXPECT_EQ(read.session->presets[2]->name, QStringLiteral("fifths"));
    EXPECT_EQ(read.note.toStdString(),
              QStringLiteral("\"%1\" was written by a newer justkeys (session format 1.7): "
                             "opened, leaving out what this version does not know "
                             "(tempo, presets[2].colour)")
                  .arg(path)
                  .toStdString());

    // Starts again from a fresh object, so the two unknown fields are gone. The note must still
    // appear for version 1.1, now saying that nothing was left out.
    top = validTop();
    top[QStringLiteral("version")] = QStringLiteral("1.1");
    EXPECT_EQ(session::loadSession(write(QJsonDocument(top).toJson())).note,
              QStringLiteral("\"%1\" was written by a newer justkeys (session format 1.1): "
                             "opened; every field is known to this version")
                  .arg(path));
}

}  // namespace
