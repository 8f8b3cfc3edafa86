#pragma once

#include <QJsonValue>

#include <optional>

// Doubles in JSON, every bit kept: a finite double other than -0 is a JSON number, which Qt
// writes in the shortest form that reads back to the same double; NaN, the infinities and -0
// are the strings "nan", "inf", "-inf" and "-0". A NaN reads back as the quiet NaN.
namespace session {

QJsonValue jsonOfDouble(double value);
// Nothing for a value that is neither a number nor one of those strings.
std::optional<double> doubleOfJson(const QJsonValue& value);

}  // namespace session
