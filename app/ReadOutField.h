#pragma once

#include <QLineEdit>
#include <QString>

// A read-out of the keyboard's rows: selectable for copying, but no stop of the tab order, and
// never narrower than a typical text of it in the font of the day, so that a theme with a wider
// font does not cut the text off. Main thread.
class ReadOutField : public QLineEdit {
    Q_OBJECT

  public:
    // `typical` is what it should always show whole, e.g. "2^0 3^0 5^0 7^0".
    ReadOutField(const QString& typical, QWidget* parent);

    QSize minimumSizeHint() const override;

  private:
    QString typical_;
};
