/*
 * Converts doubles to JSON values and back, with strings standing in for the values a JSON number
 * would lose. Both directions take these strings from the same constants, so what one writes the
 * other recognises.
 */
#include "session/JsonNumber.h"

#include <cmath>
#include <limits>

#include "session/SessionFormat.h"

namespace session {

QJsonValue jsonOfDouble(double value) {
    if (std::isnan(value)) {
        return QJsonValue(format::key(format::kNotANumber));
    }
    if (std::isinf(value)) {
        return QJsonValue(format::key(value > 0.0 ? format::kInfinity : format::kMinusInfinity));
    }
    // 0.0 == -0.0 is true, so only the sign bit tells the two zeros apart.
    if (value == 0.0 && std::signbit(value)) {
        return QJsonValue(format::key(format::kMinusZero));
    }
    return QJsonValue(value);
}

std::optional<double> doubleOfJson(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text == format::key(format::kNotANumber)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (text == format::key(format::kInfinity)) {
        return std::numeric_limits<double>::infinity();
    }
    if (text == format::key(format::kMinusInfinity)) {
        return -std::numeric_limits<double>::infinity();
    }
    if (text == format::key(format::kMinusZero)) {
        return -0.0;
    }
    // Other strings are not parsed as numbers: "3.5" in quotes gives nothing.
    return std::nullopt;
}

}  // namespace session
