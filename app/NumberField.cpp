/*
 * Keeps a number and the text that shows it in step. Texts the field writes itself go through
 * showOwn, which records them in settled_; commit, run by editingFinished, compares with that
 * record to tell a new entry from one already dealt with. The spin box filter does its own
 * restoring, from a value noted at focus-in.
 */
#include "app/NumberField.h"

#include <QKeyEvent>
#include <QSpinBox>

#include "app/NumberText.h"

NumberField::NumberField(QWidget* parent) : QLineEdit(parent) {
    showOwn(numberText::fromDouble(value_));
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
}

void NumberField::setValue(double value) {
    value_ = value;
    showOwn(numberText::fromDouble(value));
}

void NumberField::showOwn(const QString& text) {
    settled_ = text;
    setText(text);
}

void NumberField::commit() {
    const QString typed = text();
    // Leaving the field after Return finishes it again: the same text then is no new entry,
    // and a refused text given back is not the user's.
    if (leaving_ && typed == settled_) {
        return;
    }
    if (const std::optional<double> entered = numberText::parse(typed)) {
        value_ = *entered;
        // The text stays as typed: "1e2" remains on show with the value 100, and leaving the field
        // then signals nothing.
        settled_ = typed;
        emit valueEntered(value_);
        return;
    }
    // Restored before the signal, so that text() below is already the kept value's; the refused
    // text survives in typed.
    showOwn(numberText::fromDouble(value_));
    emit refused(typed, text());
}

void NumberField::focusOutEvent(QFocusEvent* event) {
    // The base handler emits editingFinished, so commit runs inside that call and sees the flag;
    // on Return the flag is false.
    leaving_ = true;
    QLineEdit::focusOutEvent(event);
    leaving_ = false;
}

void NumberField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        showOwn(numberText::fromDouble(value_));
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EscapeRestoresSpinBox::install(QAbstractSpinBox* spinBox) {
    spinBox->installEventFilter(new EscapeRestoresSpinBox(spinBox));
}

bool EscapeRestoresSpinBox::eventFilter(QObject* watched, QEvent* event) {
    auto* spinBox = qobject_cast<QSpinBox*>(watched);
    if (spinBox == nullptr) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        valueAtFocus_ = spinBox->value();
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        spinBox->setValue(valueAtFocus_);
        spinBox->selectAll();
        return true;
    }
    return false;
}
