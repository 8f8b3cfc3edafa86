#pragma once

#include <QComboBox>

// The MIDI source chooser: ports come and go, so it asks for a fresh list each time it opens.
class MidiSourceBox : public QComboBox {
    Q_OBJECT

  public:
    using QComboBox::QComboBox;

    void showPopup() override {
        emit aboutToShowPopup();
        QComboBox::showPopup();
    }

  signals:
    void aboutToShowPopup();
};
