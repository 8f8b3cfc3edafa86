#include "app/NumberText.h"

#include <QDoubleValidator>
#include <QLocale>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <cmath>

namespace numberText {

QLocale locale() {
    QLocale user;
    user.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return user;
}

QString signedText(int value) {
    // Widened before negating, as the lowest int has no positive int counterpart.
    return value < 0 ? QChar(kMinusSign) + QString::number(-static_cast<long long>(value))
                     : QString::number(value);
}

QString withLocaleMinus(QString text) {
    return text.replace(QChar(kMinusSign), locale().negativeSign());
}

QString fromDouble(double value) {
    return locale().toString(value, 'g', QLocale::FloatingPointShortest);
}

QString fixed(double value, int decimals) {
    return locale().toString(value, 'f', decimals);
}

std::optional<double> parse(const QString& text) {
    bool ok = false;
    // Every true minus is turned, the exponent's too, so "1e−5" reads as 0.00001.
    const QString trimmed = withLocaleMinus(text.trimmed());
    const double value = locale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // A zero read from digits that are not all zero is an underflow, not what was typed.
    if (value == 0.0) {
        // Looks only before the exponent: "0e5" is a real zero and passes, while "1e-400" has a 1
        // there and is refused.
        static const QRegularExpression nonZeroDigit(QStringLiteral("^[^eE]*[1-9]"));
        if (nonZeroDigit.match(trimmed).hasMatch()) {
            return std::nullopt;
        }
    }
    return value;
}

double toDouble(const QString& text) {
    return parse(text).value_or(0.0);
}

QValidator* makeValidator(QObject* parent) {
    auto* validator = new QDoubleValidator(parent);
    validator->setLocale(locale());
    validator->setNotation(QDoubleValidator::ScientificNotation);
    return validator;
}

QValidator* makeTypingValidator(QObject* parent) {
    const QLocale here = locale();
    // The point is let in beside the locale's own sign, so under a decimal comma "27.5" can be
    // typed and is then refused by parse.
    const QString characters = QStringLiteral("0-9eE+\\-") + QChar(kMinusSign) +
                               QRegularExpression::escape(here.decimalPoint()) +
                               QRegularExpression::escape(QStringLiteral("."));
    // The star also matches empty text, so the field can be cleared while typing.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1]*").arg(characters)), parent);
}

}  // namespace numberText
