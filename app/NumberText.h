#pragma once

#include <QString>

#include <optional>

class QLocale;
class QObject;
class QValidator;

// Numbers in the window's fields and read-outs, one rule for all: written and read in the
// user's locale (QLocale(), the system's unless QLocale::setDefault changes it), so that
// "27,5" is 27.5 under a decimal-comma locale and 27,5 is never taken for 275. Group
// separators are neither written nor accepted, so "27.500" under such a locale is refused
// rather than read as 27500.
namespace numberText {

QLocale locale();

// The true minus sign, as the tooltips write bounds; typed, it reads as the locale's own sign.
inline constexpr char16_t kMinusSign = u'\u2212';
// An integer as the tooltips write it, "−98" with the true minus sign.
QString signedText(int value);
// The text with every true minus sign turned into the locale's own, as the fields read it.
QString withLocaleMinus(QString text);

// The shortest text that reads back as the same double ("22", "330.5", "1e+20"; "330,5" under
// a decimal-comma locale).
QString fromDouble(double value);
// A read-out with a fixed number of decimals, as "%f" writes it in the C locale ("1.500000").
QString fixed(double value, int decimals = 6);
// The finite number the text writes, plain or with an exponent, its minus signs either the
// locale's own or the true one; nothing for text that is no
// number, out of range ("1e400") or so small that it would read as zero ("1e-400").
std::optional<double> parse(const QString& text);
// 0.0 for text that is no number, as a field's numeric value.
double toDouble(const QString& text);
// Accepts any finite double in plain or exponent notation, zero and negative ones included.
QValidator* makeValidator(QObject* parent);
// Lets every text made of the characters a number can have be typed, incomplete or not, so
// that the field itself decides and can say why it refuses one.
QValidator* makeTypingValidator(QObject* parent);

}  // namespace numberText
