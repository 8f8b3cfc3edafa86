#pragma once

#include <QSpinBox>

// An integer field that takes the true minus sign (U+2212), as the tooltips write it, for the
// locale's own: typed or pasted, it becomes the sign the field shows.
class SignedSpinBox : public QSpinBox {
    Q_OBJECT

  public:
    using QSpinBox::QSpinBox;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
};
