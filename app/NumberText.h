#pragma once

#include <QString>

class QObject;
class QValidator;

// Numbers in the window's fields: written and read in the C locale, so that a decimal comma
// locale neither garbles a frequency nor refuses one typed with a point.
namespace numberText {

// The shortest text that reads back as the same double ("22", "330.5", "1e+20").
QString fromDouble(double value);
// 0.0 for text that is no number, as a field's numeric value.
double toDouble(const QString& text);
// Accepts any finite double in plain or exponent notation, zero and negative ones included.
QValidator* makeValidator(QObject* parent);

}  // namespace numberText
