/*
 * Gives a derived reader the steps for walking a JSON object: knownFields() checks the keys,
 * field() fetches a value, and the methods ending in At check its type and convert it. They share
 * the message of the fault and the list of skipped fields, which the public getters hand out after
 * the read. Nothing clears either of them, so one object serves one read. A caller has to return
 * as soon as a step gives false, because a later failure would overwrite the message.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Typed reads of JSON values, each with the path of its field (keyboard.rows[1].x3) for the
// message that names the first fault.
namespace session {

QString numberText(double value);
QString describe(const QJsonValue& value);
QString child(const QString& path, const char* name);
QString item(const QString& path, qsizetype index);
QString quoted(const QString& text);

class JsonFieldReader {
  public:
    // newerMinor: the file comes from a newer minor version, whose extra fields are left out.
    explicit JsonFieldReader(bool newerMinor) : newerMinor_(newerMinor) {}

    // Empty until a step has failed.
    const QString& problem() const { return problem_; }
    // Full paths from all objects read so far; stays empty unless the reader was made for a newer
    // minor version.
    const QStringList& leftOut() const { return leftOut_; }

  protected:
    // Returns false in every case, so that a check can end with "return fail(...)". With an empty
    // path the message has no prefix.
    bool fail(const QString& path, const QString& what) {
        problem_ = path.isEmpty() ? what : path + QStringLiteral(": ") + what;
        return false;
    }
    // The expected type is given with its article, as in "an integer", since it goes into the
    // sentence unchanged.
    bool wrongType(const QString& path, const char* expected, const QJsonValue& found) {
        return fail(
            path,
            QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), describe(found)));
    }

    // The names must include optional fields too: one that is read but not listed here would still
    // be refused, or reported as left out.
    bool knownFields(const QJsonObject& object, const QString& path,
                     std::initializer_list<const char*> names);
    // Does not look at the type; one of the methods below has to follow.
    bool field(const QJsonObject& object, const QString& path, const char* name, QJsonValue& value);
    bool objectAt(const QJsonValue& value, const QString& path, QJsonObject& object);
    bool arrayAt(const QJsonValue& value, const QString& path, qsizetype least, qsizetype most,
                 QJsonArray& array);
    // Both limits are inclusive, and result is untouched on failure.
    bool integerAt(const QJsonValue& value, const QString& path, int32_t lowest, int32_t highest,
                   int32_t& result);
    // A number, or one of the strings of session/JsonNumber.h.
    bool doubleAt(const QJsonValue& value, const QString& path, double& result);
    bool boundedDoubleAt(const QJsonValue& value, const QString& path, double lowest,
                         double highest, double& result);
    // One of names, as the enumerator of its index.
    template <typename Enum, std::size_t N>
    bool nameAt(const QJsonValue& value, const QString& path,
                const std::array<const char*, N>& names, Enum& result);

  private:
    static QString choices(const char* const* names, std::size_t count);

    bool newerMinor_;
    QString problem_;
    QStringList leftOut_;
};

// Defined in the header because each pair of Enum and N needs its own instantiation.
template <typename Enum, std::size_t N>
bool JsonFieldReader::nameAt(const QJsonValue& value, const QString& path,
                             const std::array<const char*, N>& names, Enum& result) {
    if (!value.isString()) {
        return wrongType(path, "a string", value);
    }
    for (std::size_t i = 0; i < N; ++i) {
        // The comparison is exact, including upper and lower case.
        if (value.toString() == QLatin1String(names[i])) {
            // The index becomes the enumerator, so Enum must count from 0 without gaps in the
            // order of names: a match at index 1 gives the enumerator of value 1. Reordering
            // either one alone would change what stored files mean.
            result = static_cast<Enum>(i);
            return true;
        }
    }
    return fail(path, QStringLiteral("%1 is not one of %2")
                          .arg(quoted(value.toString()), choices(names.data(), N)));
}

}  // namespace session
