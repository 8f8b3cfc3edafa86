#include "app/NumberText.h"

#include <QDoubleValidator>
#include <QLocale>

namespace numberText {

QString fromDouble(double value) {
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

double toDouble(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? value : 0.0;
}

QValidator* makeValidator(QObject* parent) {
    auto* validator = new QDoubleValidator(parent);
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(locale);
    validator->setNotation(QDoubleValidator::ScientificNotation);
    return validator;
}

}  // namespace numberText
