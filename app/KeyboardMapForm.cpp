/*
 * Keeps one copy of the keyboard map's settings in settings_ and moves it both ways between the
 * fields and the rest of the program. show() writes settings_ into the fields with their signals
 * blocked; taken() runs when a field changes, reads all of them back, calls show() again, emits
 * mapChanged and saves. useSettings() brings in the stored values and the store to save to. Until
 * it is called the form works from default settings and saves nothing.
 */
#include "app/KeyboardMapForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "app/Settings.h"

namespace {

QDoubleSpinBox* numberField(const facts::Setting<double>& setting, int decimals,
                            const QString& name, const QString& tip) {
    auto* field = new QDoubleSpinBox;
    field->setObjectName(name);
    field->setRange(setting.lowest, setting.highest);
    // The box rounds its value to this many decimals, and taken() reads the rounded one back: with
    // 3 decimals, 440.12345 becomes 440.123.
    field->setDecimals(decimals);
    field->setSuffix(QStringLiteral(" ") + QLatin1String(setting.unit));
    // Without this, typing 442 would report 4 and 44 on the way, and taken() would apply and save
    // each of them.
    field->setKeyboardTracking(false);
    field->setToolTip(tip);
    return field;
}

}  // namespace

KeyboardMapForm::KeyboardMapForm(QFormLayout& form, QObject* parent) : QObject(parent) {
    map_ = new QComboBox;
    map_->setObjectName(QStringLiteral("keyboardMapChooser"));
    map_->setAccessibleName(QStringLiteral("Keyboard map"));
    map_->setToolTip(QStringLiteral(
        "What a MIDI note plays: a key by the first note, the key nearest its pitch, or its "
        "partial in the chord of every note held"));
    // The item's index is cast to facts::KeyboardMap in taken() and back in show(), so the choices
    // must stand in the order of the enum's values.
    for (const facts::Choice& choice : facts::kKeyboardMapChoices) {
        map_->addItem(QLatin1String(choice.title));
    }
    reference_ =
        numberField(facts::kReferenceHz, 3, QStringLiteral("referenceHzField"),
                    QStringLiteral("A4's frequency, which equal temperament is tuned from"));
    tolerance_ =
        numberField(facts::kNearestKeyTolerance, 1, QStringLiteral("nearestKeyToleranceField"),
                    QStringLiteral("A note farther than this from every key plays nothing"));
    primeLimit_ = new QComboBox;
    primeLimit_->setObjectName(QStringLiteral("primeLimitChooser"));
    primeLimit_->setToolTip(QStringLiteral("The largest prime of a chord's harmonic numbers"));
    // show() and taken() know these items by index: 1 stands for the limit 5, 0 for the other
    // choice.
    for (const int32_t limit : facts::kPrimeLimitChoices) {
        primeLimit_->addItem(QString::number(limit));
    }
    placement_ = new QComboBox;
    placement_->setObjectName(QStringLiteral("chordPlacementChooser"));
    placement_->setToolTip(
        QStringLiteral("Where a chord's fundamental goes: so that its notes' deviations from equal "
                       "temperament average zero, or so that its lowest note is equal-tempered"));
    // Index 1 is read as bassEqualTempered, so the choice for the equal-tempered lowest note must
    // stay second.
    for (const facts::Choice& choice : facts::kChordPlacementChoices) {
        placement_->addItem(QLatin1String(choice.title));
    }
    bendRange_ = new QSpinBox;
    bendRange_->setObjectName(QStringLiteral("bendRangeInField"));
    bendRange_->setRange(facts::kBendRangeIn.lowest, facts::kBendRangeIn.highest);
    bendRange_->setSuffix(QStringLiteral(" ") + QLatin1String(facts::kBendRangeIn.unit));
    bendRange_->setKeyboardTracking(false);
    bendRange_->setToolTip(QStringLiteral("How far the pitch bend wheel bends every note"));
    chord_ = new QLabel;
    chord_->setObjectName(QStringLiteral("chordLabel"));
    chord_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reference_->setAccessibleName(QStringLiteral("Reference frequency of A4"));
    tolerance_->setAccessibleName(QStringLiteral("Nearest key tolerance"));
    primeLimit_->setAccessibleName(QStringLiteral("Chord prime limit"));
    placement_->setAccessibleName(QStringLiteral("Chord placement"));
    bendRange_->setAccessibleName(QStringLiteral("Pitch bend range in, in semitones"));
    chord_->setAccessibleName(QStringLiteral("Chord sounding"));
    form.addRow(QStringLiteral("Keyboard map"), map_);
    form.addRow(QStringLiteral("Reference A4"), reference_);
    form.addRow(QStringLiteral("Tolerance"), tolerance_);
    form.addRow(QStringLiteral("Prime limit"), primeLimit_);
    form.addRow(QStringLiteral("Placement"), placement_);
    form.addRow(QStringLiteral("Bend range"), bendRange_);
    form.addRow(QStringLiteral("Chord"), chord_);
    show();
    // Connected only now, because the first item added to an empty combo box already changes its
    // index, and taken() would then read fields that do not exist yet.
    connect(map_, &QComboBox::currentIndexChanged, this, &KeyboardMapForm::taken);
    connect(reference_, &QDoubleSpinBox::valueChanged, this, &KeyboardMapForm::taken);
    connect(tolerance_, &QDoubleSpinBox::valueChanged, this, &KeyboardMapForm::taken);
    connect(primeLimit_, &QComboBox::currentIndexChanged, this, &KeyboardMapForm::taken);
    connect(placement_, &QComboBox::currentIndexChanged, this, &KeyboardMapForm::taken);
    connect(bendRange_, &QSpinBox::valueChanged, this, &KeyboardMapForm::taken);
}

// Showing the stored values does not trigger taken(), so nothing is written back here. The signal
// is therefore emitted by hand, and a listener has to be connected before this call to hear the
// stored map.
void KeyboardMapForm::useSettings(SettingsStore& settings) {
    store_ = &settings;
    settings_ = settings.values().keyboardMap;
    show();
    emit mapChanged(settings_);
}

// The text stands until the next call, or until show() runs under a map other than HarmonicChords.
void KeyboardMapForm::showChord(const QString& text) {
    chord_->setText(text);
}

QString KeyboardMapForm::chordShown() const {
    return chord_->text();
}

// The blockers keep a half-shown state from being read back. Without them, a stored map that
// differs from the shown one would start taken() at the first setter; it would copy the reference
// still in its field, say 440, over a stored 442 before that was ever shown.
void KeyboardMapForm::show() {
    const QSignalBlocker blockMap(map_);
    const QSignalBlocker blockReference(reference_);
    const QSignalBlocker blockTolerance(tolerance_);
    const QSignalBlocker blockLimit(primeLimit_);
    const QSignalBlocker blockPlacement(placement_);
    const QSignalBlocker blockBend(bendRange_);
    map_->setCurrentIndex(static_cast<int>(settings_.map));
    reference_->setValue(settings_.referenceHz);
    tolerance_->setValue(settings_.toleranceCents);
    // A limit other than 5 shows the first choice.
    primeLimit_->setCurrentIndex(settings_.primeLimit == 5 ? 1 : 0);
    placement_->setCurrentIndex(settings_.bassEqualTempered ? 1 : 0);
    bendRange_->setValue(settings_.bendRangeSemitones);
    // Each map's own settings are the ones to change; the reference tunes both.
    const bool nearest = settings_.map == facts::KeyboardMap::NearestKey;
    const bool chords = settings_.map == facts::KeyboardMap::HarmonicChords;
    reference_->setEnabled(nearest || chords);
    tolerance_->setEnabled(nearest);
    primeLimit_->setEnabled(chords);
    placement_->setEnabled(chords);
    // Changing a setting within HarmonicChords keeps the chord's text; changing to another map
    // empties it.
    if (!chords) {
        chord_->clear();
    }
}

// One slot serves every field: it reads them all again, whichever one changed.
void KeyboardMapForm::taken() {
    const int map = map_->currentIndex();
    // A combo box with nothing selected has the index -1, which is no map; it becomes FirstNote.
    settings_.map = map >= 0 && map < facts::kKeyboardMapCount
                        ? static_cast<facts::KeyboardMap>(map)
                        : facts::KeyboardMap::FirstNote;
    settings_.referenceHz = reference_->value();
    settings_.toleranceCents = tolerance_->value();
    // Only indexes 0 and 1 can reach the array: -1 reads entry 0.
    settings_.primeLimit = facts::kPrimeLimitChoices[primeLimit_->currentIndex() == 1 ? 1 : 0];
    settings_.bassEqualTempered = placement_->currentIndex() == 1;
    settings_.bendRangeSemitones = bendRange_->value();
    // Enables the fields that the new map uses. The signals are blocked in there, so this does not
    // call taken() again.
    show();
    emit mapChanged(settings_);
    // Listeners have the change before it is saved. With no store yet, the change is applied but
    // not kept.
    if (store_ != nullptr) {
        store_->values().keyboardMap = settings_;
        store_->save();
    }
}
