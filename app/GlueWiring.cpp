// The controller's outlets, found in the form by their names, and its actions connected to the
// controls that send them.
#include <QCheckBox>
#include <QSlider>
#include <QWidget>

#include "app/GlueAll.h"
#include "app/KeyCaps.h"
#include "app/NumberField.h"
#include "app/NumberText.h"
#include "ui_InstrumentWindow.h"

namespace {

constexpr int kPrimes[4] = {2, 3, 5, 7};
template <typename Control>
Control* outlet(const QWidget& form, const QString& name) {
    auto* const found = form.findChild<Control*>(name);
    Q_ASSERT_X(found != nullptr, "GlueAll", qPrintable(name));
    return found;
}

// row1Key1 ... row1Key9 carry the key tags 0 ... 8, and row1KeyA 9.
QString keyName(int32_t row, int tag) {
    return tag < 9 ? QStringLiteral("row%1Key%2").arg(row).arg(tag + 1)
                   : QStringLiteral("row%1KeyA").arg(row);
}

}  // namespace

GlueAll::GlueAll(Ui::InstrumentWindow& outlets, QObject* parent) : QObject(parent), ui_(outlets) {
    findOutlets();
    // Every text is let through to the field, which refuses what is no number with a word.
    ui_.baseFreqTextField->setValidator(numberText::makeTypingValidator(ui_.baseFreqTextField));
    ui_.baseFreqTextField->clear();  // blank until there is a keyboard whose base it shows
    const KeyCaps caps = keyCapsOfThisDesktop();
    for (int32_t row = 1; row <= 4; ++row) {
        RowOutlets& controls = outletsOf(row);
        for (int tag = 0; tag < 10; ++tag) {
            controls.keys[static_cast<std::size_t>(tag)]->setKeyCap(caps[keyCapIndex({row, tag})]);
        }
        for (QSpinBox* step : controls.steps) {
            EscapeRestoresSpinBox::install(step);
        }
        EscapeRestoresSpinBox::install(controls.stepPartial);
    }
    EscapeRestoresSpinBox::install(ui_.midiFirstNote);
    EscapeRestoresSpinBox::install(ui_.sliceFramesSetting);
    for (RowOutlets& row : rows_) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            QPushButton* const key = row.keys[i];
            auto* release = new QTimer(key);
            release->setSingleShot(true);
            release->setInterval(glue::kNoteMilliseconds);
            connect(release, &QTimer::timeout, key, [key] { key->setDown(false); });
            row.keyReleases[i] = release;
        }
    }
    connectControls();
    ui_.keyboardGroup->setFocus(Qt::OtherFocusReason);
}

void GlueAll::findOutlets() {
    const QWidget& form = *ui_.keyboardGroup->window();
    for (int32_t row = 1; row <= 4; ++row) {
        RowOutlets& outlets = outletsOf(row);
        const QString prefix = QStringLiteral("row%1").arg(row);
        for (std::size_t i = 0; i < outlets.steps.size(); ++i) {
            outlets.steps[i] =
                outlet<QSpinBox>(form, prefix + QStringLiteral("Step%1").arg(kPrimes[i]));
        }
        outlets.stepPartial = outlet<QSpinBox>(form, prefix + QStringLiteral("StepPartial"));
        for (std::size_t tag = 0; tag < outlets.keys.size(); ++tag) {
            outlets.keys[tag] = outlet<KeyButton>(form, keyName(row, static_cast<int>(tag)));
        }
        outlets.ratio = outlet<QLineEdit>(form, prefix + QStringLiteral("RatioTextField"));
        outlets.powers = outlet<QLineEdit>(form, prefix + QStringLiteral("PowersTextField"));
        outlets.cumm = outlet<QLineEdit>(form, prefix + QStringLiteral("CummTextField"));
    }
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        presets_[i] = outlet<QPushButton>(
            form, QStringLiteral("preset%1").arg(static_cast<int>(i), 2, 10, QLatin1Char('0')));
    }
}

void GlueAll::connectControls() {
    for (int32_t row = 1; row <= 4; ++row) {
        connectRow(row);
    }
    connect(ui_.baseFreqTextField, &NumberField::valueEntered, this,
            [this] { baseFreqChanged(ui_.baseFreqTextField); });
    connect(ui_.replaceBaseFreq, &QPushButton::clicked, this,
            [this] { replaceBaseFreq(ui_.replaceBaseFreq); });
    connect(ui_.cascadeCheckBox, &QCheckBox::stateChanged, this,
            [this] { cascadeChanged(ui_.cascadeCheckBox); });
    connect(ui_.pushBaseOntoStack, &QPushButton::clicked, this,
            [this] { pushBaseOntoStack(ui_.pushBaseOntoStack); });
    connect(ui_.popTopOfStack, &QPushButton::clicked, this,
            [this] { popTopOfStack(ui_.popTopOfStack); });
    for (QPushButton* button : presets_) {
        connect(button, &QPushButton::clicked, this, [this, button] { presetClicked(button); });
    }
    connect(ui_.volumeControl, &QSlider::valueChanged, this,
            [this] { volumeChanged(ui_.volumeControl); });
    connect(ui_.volumeIncrease, &QPushButton::clicked, this,
            [this] { volumeIncrease(ui_.volumeIncrease); });
    connect(ui_.volumeDecrease, &QPushButton::clicked, this,
            [this] { volumeDecrease(ui_.volumeDecrease); });
    connect(ui_.startAll, &QPushButton::clicked, this, [this] { startAll(ui_.startAll); });
    connect(ui_.stopAll, &QPushButton::clicked, this, [this] { stopAll(ui_.stopAll); });
    connect(ui_.reset, &QPushButton::clicked, this, [this] { reset(ui_.reset); });
}

void GlueAll::connectRow(int32_t row) {
    RowOutlets& outlets = outletsOf(row);
    // A key sounds when it goes down, as an instrument's does; a click is one press, so it
    // plays once, and Space on a focused key presses it too. Held notes play on the voices.
    for (KeyButton* key : outlets.keys) {
        connect(key, &QPushButton::pressed, this, [this, row, key] {
            if (shortNotes_) {
                rowKeyPressed(row, key);
            }
        });
    }
    // Spin boxes commit on Return, focus loss or a step, never keystroke by keystroke.
    QSpinBox* const partial = outlets.stepPartial;
    connect(partial, &QSpinBox::valueChanged, this,
            [this, row, partial] { rowPartialChanged(row, partial); });
    for (QSpinBox* step : outlets.steps) {
        connect(step, &QSpinBox::valueChanged, this,
                [this, row, step] { rowRatioChanged(row, step); });
    }
}
