#pragma once

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QObject>

// A line edit for one number, by numberText's rule. Return, or leaving the field after a
// change, either takes the number (valueEntered) or refuses the text (refused) and gives the
// field its value back; Escape gives the value back without a word.
class NumberField : public QLineEdit {
    Q_OBJECT

  public:
    explicit NumberField(QWidget* parent = nullptr);

    // Shows the value without signalling, as the controller's own writes do.
    void setValue(double value);
    double value() const { return value_; }

  signals:
    void valueEntered(double value);
    // What was typed, and the field's value as it is shown again.
    void refused(const QString& typed, const QString& kept);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void commit();
    // Shows a text the field wrote itself.
    void showOwn(const QString& text);

    double value_ = 0.0;
    QString settled_;  // the text last shown or taken
    bool leaving_ = false;
};

// Escape in a spin box gives back the value it had when it took the focus.
class EscapeRestoresSpinBox : public QObject {
    Q_OBJECT

  public:
    // The filter is owned by the spin box.
    static void install(QAbstractSpinBox* spinBox);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
    int valueAtFocus_ = 0;
};
