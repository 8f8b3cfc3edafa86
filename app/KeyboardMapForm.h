#pragma once

#include <QObject>
#include <QString>

#include "facts/InstrumentFacts.h"

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QSpinBox;
class SettingsStore;

// The keyboard map's rows of the MIDI in tab: the map, the nearest key's reference A4 and
// tolerance, the chords' prime limit and placement, the pitch bend's range, and the chord as it
// sounds. The fields take their bounds from facts. Main thread.
class KeyboardMapForm : public QObject {
    Q_OBJECT

  public:
    // Adds its rows at the end of `form`, which must outlive it.
    explicit KeyboardMapForm(QFormLayout& form, QObject* parent = nullptr);

    const facts::KeyboardMapSettings& settings() const { return settings_; }
    // Shows and applies the stored map and stores every later change; `settings` must outlive
    // the form.
    void useSettings(SettingsStore& settings);
    // The chord the held notes sound, as chordText names it; "" with none held.
    void showChord(const QString& text);
    QString chordShown() const;

  signals:
    void mapChanged(const facts::KeyboardMapSettings& settings);

  private:
    void show();
    void taken();

    facts::KeyboardMapSettings settings_;
    SettingsStore* store_ = nullptr;
    QComboBox* map_ = nullptr;
    QDoubleSpinBox* reference_ = nullptr;
    QDoubleSpinBox* tolerance_ = nullptr;
    QComboBox* primeLimit_ = nullptr;
    QComboBox* placement_ = nullptr;
    QSpinBox* bendRange_ = nullptr;
    QLabel* chord_ = nullptr;
};
