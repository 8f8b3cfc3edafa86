// The controller's outlets, taken from the window's form and its keyboard's rows, and its actions
// connected to the controls that send them.
#include <QCheckBox>
#include <QSlider>
#include <QWidget>

#include "app/GlueAll.h"
#include "app/InstrumentWindow.h"
#include "app/KeyCaps.h"
#include "app/KeyboardLayoutWatch.h"
#include "app/KeyboardRow.h"
#include "app/NumberField.h"
#include "app/NumberText.h"
#include "ui_InstrumentWindow.h"

namespace {

template <typename Control>
Control* outlet(const QWidget& form, const QString& name) {
    auto* const found = form.findChild<Control*>(name);
    Q_ASSERT_X(found != nullptr, "GlueAll", qPrintable(name));
    return found;
}

}  // namespace

GlueAll::GlueAll(InstrumentWindow& window, QObject* parent)
    : QObject(parent), ui_(window.outlets()) {
    findOutlets(window);
    // Every text is let through to the field, which refuses what is no number with a word.
    ui_.baseFreqTextField->setValidator(numberText::makeTypingValidator(ui_.baseFreqTextField));
    ui_.baseFreqTextField->clear();  // blank until there is a keyboard whose base it shows
    showKeyCaps();
    connect(new KeyboardLayoutWatch(this), &KeyboardLayoutWatch::layoutChanged, this,
            &GlueAll::showKeyCaps);
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        const KeyboardRow& controls = rowOf(row);
        for (QSpinBox* step : controls.steps()) {
            EscapeRestoresSpinBox::install(step);
        }
        EscapeRestoresSpinBox::install(controls.stepPartial());
    }
    EscapeRestoresSpinBox::install(ui_.midiFirstNote);
    EscapeRestoresSpinBox::install(ui_.sliceFramesSetting);
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        for (int32_t tag = 0; tag < facts::kKeysPerRow; ++tag) {
            QPushButton* const key = rowOf(row).key(tag);
            keyReleases_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(tag)] =
                std::make_unique<FrameTimer>(*key, [key] { key->setDown(false); });
        }
    }
    lastNoteLater_ = std::make_unique<FrameTimer>(*ui_.lastNoteTextField,
                                                  [this] { updateLastNoteTextField(1); });
    connectControls();
    ui_.keyboardGroup->setFocus(Qt::OtherFocusReason);
}

void GlueAll::showKeyCaps() {
    const KeyCaps caps = keyCapsOfThisDesktop();
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        for (int tag = 0; tag < facts::kKeysPerRow; ++tag) {
            rowOf(row).key(tag)->setKeyCap(caps[keyCapIndex({row, tag})]);
        }
    }
}

void GlueAll::findOutlets(InstrumentWindow& window) {
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        rows_[static_cast<std::size_t>(row - 1)] = &window.keyboardRow(row);
    }
    const QWidget& form = window;
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        presets_[i] = outlet<QPushButton>(
            form, QStringLiteral("preset%1").arg(static_cast<int>(i), 2, 10, QLatin1Char('0')));
    }
}

void GlueAll::connectControls() {
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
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
    const KeyboardRow& outlets = rowOf(row);
    // A key sounds when it goes down, as an instrument's does; a click is one press, so it
    // plays once, and Space on a focused key presses it too. Held notes play on the voices.
    for (KeyButton* key : outlets.keys()) {
        connect(key, &QPushButton::pressed, this, [this, row, key] {
            if (shortNotes_) {
                rowKeyPressed(row, key);
            }
        });
    }
    // Spin boxes commit on Return, focus loss or a step, never keystroke by keystroke.
    QSpinBox* const partial = outlets.stepPartial();
    connect(partial, &QSpinBox::valueChanged, this,
            [this, row, partial] { rowPartialChanged(row, partial); });
    for (QSpinBox* step : outlets.steps()) {
        connect(step, &QSpinBox::valueChanged, this,
                [this, row, step] { rowRatioChanged(row, step); });
    }
}
