#include "app/SignedSpinBox.h"

#include "app/NumberText.h"

namespace {

// The field's own locale may differ from the number texts' default one.
QString withOwnMinus(QString text, const QLocale& locale) {
    return text.replace(QChar(numberText::kMinusSign), locale.negativeSign());
}

}  // namespace

QValidator::State SignedSpinBox::validate(QString& input, int& pos) const {
    input = withOwnMinus(input, locale());
    return QSpinBox::validate(input, pos);
}

int SignedSpinBox::valueFromText(const QString& text) const {
    return QSpinBox::valueFromText(withOwnMinus(text, locale()));
}
