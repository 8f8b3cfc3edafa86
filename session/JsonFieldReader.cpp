/*
 * Checks parsed JSON values for type and range before converting them, and turns a refusal into
 * one sentence that begins with the field's path. The free functions build those paths and the
 * wording for values. The reader's methods fill an out parameter and return true, or go through
 * fail() or wrongType() and return false, so that callers can chain them and stop at the first
 * fault. Numeric results are written only after their checks have passed.
 */
#include "session/JsonFieldReader.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <optional>

#include "session/JsonNumber.h"
#include "session/SessionFormat.h"

namespace session {

QString numberText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// How a value that has the wrong type is named in a message.
QString describe(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double:
            // A number is shown by its value, so a fraction in an integer field reads "expected an
            // integer, found 1.5"; a string is named by its kind only, which keeps its contents
            // out of the message.
            return numberText(value.toDouble());
        case QJsonValue::String:
            return QStringLiteral("a string");
        case QJsonValue::Array:
            return QStringLiteral("an array");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    // Undefined ends here: the value of a key or index that does not exist.
    return QStringLiteral("nothing");
}

// child("keyboard.rows[1]", "x3") gives "keyboard.rows[1].x3". An empty path stands for the top
// level and gets no leading dot.
QString child(const QString& path, const char* name) {
    return path.isEmpty() ? QString::fromLatin1(name) : path + u'.' + QLatin1String(name);
}

// The index counts from 0, so the first preset is "presets[0]".
QString item(const QString& path, qsizetype index) {
    return path + u'[' + QString::number(index) + u']';
}

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

// Takes a pointer and a count, not an array, so that nameAt() can call this one function for any
// N.
QString JsonFieldReader::choices(const char* const* names, std::size_t count) {
    QStringList list;
    for (std::size_t i = 0; i < count; ++i) {
        list.append(quoted(QLatin1String(names[i])));
    }
    return list.join(QStringLiteral(", "));
}

// A newer minor version may add fields: those are left out and listed. In a file of this
// version or an older one an unknown field is a mistake, and refused.
bool JsonFieldReader::knownFields(const QJsonObject& object, const QString& path,
                                  std::initializer_list<const char*> names) {
    // Qt keeps an object's keys sorted, so with several unknown fields the one refused is the
    // first in key order, not in the order of the file.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* name : names) {
            known = known || it.key() == QLatin1String(name);
        }
        if (known) {
            continue;
        }
        // Follows the rule of child(), which takes a char pointer and not the QString that key()
        // returns.
        const QString fieldPath = path.isEmpty() ? it.key() : path + u'.' + it.key();
        if (!newerMinor_) {
            return fail(fieldPath, QStringLiteral("unknown field"));
        }
        leftOut_.append(fieldPath);
    }
    return true;
}

// Looks up a required field. The path is that of the enclosing object, since the message itself
// names the field: "keyboard: "rows" is missing". A field holding null counts as present and is
// left to the type check that follows.
bool JsonFieldReader::field(const QJsonObject& object, const QString& path, const char* name,
                            QJsonValue& value) {
    value = object.value(format::key(name));
    if (value.isUndefined()) {
        return fail(path, QStringLiteral("\"%1\" is missing").arg(QLatin1String(name)));
    }
    return true;
}

bool JsonFieldReader::objectAt(const QJsonValue& value, const QString& path, QJsonObject& object) {
    // The type is tested first because toObject() turns any other value into an empty object,
    // which would then be reported as lacking fields.
    if (!value.isObject()) {
        return wrongType(path, "an object", value);
    }
    object = value.toObject();
    return true;
}

// Both bounds are inclusive, and equal bounds ask for an exact count: three entries where four are
// required read "3 entries, expected 4".
bool JsonFieldReader::arrayAt(const QJsonValue& value, const QString& path, qsizetype least,
                              qsizetype most, QJsonArray& array) {
    if (!value.isArray()) {
        return wrongType(path, "an array", value);
    }
    array = value.toArray();
    const qsizetype count = array.size();
    if (count >= least && count <= most) {
        return true;
    }
    if (least == most) {
        return fail(path, QStringLiteral("%1 entries, expected %2").arg(count).arg(least));
    }
    // Mentions the upper bound alone, which fits as long as callers with differing bounds pass 0
    // for least.
    return fail(path, QStringLiteral("%1 entries, at most %2").arg(count).arg(most));
}

bool JsonFieldReader::integerAt(const QJsonValue& value, const QString& path, int32_t lowest,
                                int32_t highest, int32_t& result) {
    const double number = value.toDouble();
    if (!value.isDouble() || std::floor(number) != number) {
        return wrongType(path, "an integer", value);
    }
    // Must come before the cast: converting a double that int32_t cannot hold is undefined
    // behaviour. 1e10 passes the whole-number test above and is stopped here.
    if (number < lowest || number > highest) {
        return fail(path, QStringLiteral("%1 is out of range (%2 ... %3)")
                              .arg(describe(value))
                              .arg(lowest)
                              .arg(highest));
    }
    result = static_cast<int32_t>(number);
    return true;
}

// Sets no range: the result can be NaN or an infinity. Callers that need a bounded value use
// boundedDoubleAt().
bool JsonFieldReader::doubleAt(const QJsonValue& value, const QString& path, double& result) {
    const std::optional<double> number = doubleOfJson(value);
    if (!number) {
        return wrongType(path, "a number", value);
    }
    result = *number;
    return true;
}

bool JsonFieldReader::boundedDoubleAt(const QJsonValue& value, const QString& path, double lowest,
                                      double highest, double& result) {
    double number = 0.0;
    if (!doubleAt(value, path, number)) {
        return false;
    }
    // Written as a negation so that NaN is refused: it compares false with both bounds, and a test
    // for below or above would let it through. Infinities fall outside finite bounds, while -0
    // passes a lowest of 0.
    if (!(number >= lowest && number <= highest)) {
        return fail(path, QStringLiteral("%1 is out of range (%2 ... %3)")
                              .arg(numberText(number), numberText(lowest), numberText(highest)));
    }
    result = number;
    return true;
}

}  // namespace session
