/*
 * Answers the window's controls: an action changes the keyboard state in db, rewrites the fields
 * that depend on it and emits edited. Those change signals lead back to these same actions, so
 * most widgets are written under a QSignalBlocker. The state, the generator, the presets and the
 * volume are shared process-wide, and db and gen are checked before use because either may be
 * null. awakeFromNib creates both and ends in reset, which fills the window for the first time.
 */
#include "app/GlueAll.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "app/KeyButton.h"
#include "app/KeyboardRow.h"
#include "app/NumberText.h"
#include "facts/InstrumentFacts.h"
#include "platform/Log.h"
#include "ui_InstrumentWindow.h"

namespace glue {

// The reference names a heap-allocated pointer that nothing deletes, so its destructor cannot run
// at exit. Assigning to it still frees the State it held.
std::unique_ptr<State>& db = *new std::unique_ptr<State>;
std::unique_ptr<Generator>& gen = *new std::unique_ptr<Generator>;
bool running = false;
double lastNote = 0.0;
std::array<std::unique_ptr<State>, kPresetCount>& preset =
    *new std::array<std::unique_ptr<State>, kPresetCount>;

}  // namespace glue

using namespace glue;

namespace {

// A control without a numeric "tag" property gives -1, which presetClicked refuses as out of
// range.
int32_t tagOf(const QObject* control) {
    bool ok = false;
    const int tag = control->property("tag").toInt(&ok);
    return ok ? tag : -1;
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

// When the state or the generator cannot be made, this logs and returns before reset, so the
// window's fields are not filled.
void GlueAll::awakeFromNib(OutputOpening opening) {
    for (auto& slot : preset) {
        slot.reset();
    }
    volume = facts::kVolume.defaultValue;
    {
        // A new range can clamp the slider's old value and emit valueChanged, whose action would
        // copy that passing value into volume.
        const QSignalBlocker blocker(ui_.volumeControl);
        ui_.volumeControl->setMinimum(static_cast<int>(facts::kVolume.lowest));
        ui_.volumeControl->setMaximum(static_cast<int>(facts::kVolume.highest));
        ui_.volumeControl->setPageStep(5);
        ui_.volumeControl->setValue(static_cast<int>(facts::kVolume.defaultValue));
    }
    running = false;
    db = State::mint();
    if (!db) {
        platform::logLine("in awakeFromNib call to State mint failed");
        return;
    }
    // The nothrow form gives null when memory runs out, where plain new would throw and never
    // reach the check below.
    gen.reset(new (std::nothrow) Generator());
    if (!gen) {
        platform::logLine("in awakeFromNib instantiation of Generator failed");
        return;
    }
    if (opening == OutputOpening::Now) {
        openOutput();
    }
    reset(nullptr);
}

// Puts the keyboard back to its defaults. Stored presets, the volume and a running output stay as
// they are.
void GlueAll::reset(QObject* /*sender*/) {
    if (gen) {
        gen->resetLoopQueue();
    }
    if (db) {
        for (int32_t row = 1; row <= facts::kRowCount; ++row) {
            db->setFirstPartialInRow(row,
                                     facts::kRowFirstPartials[static_cast<std::size_t>(row - 1)]);
        }
        for (int32_t row = 1; row <= facts::kRowCount; ++row) {
            for (int32_t tag : KeyboardRow::kPrimes) {
                db->setPrimePowerInRow(row, tag, 0);
            }
        }
        db->row2().simp().compute();
        db->row3().simp().compute();
        db->row4().simp().compute();
        db->cascadeFromRow(1);
        db->setCascade(false);
        db->setBaseFreq(facts::kBaseFreq.defaultValue);
        db->baseStack().resetDepth();
    }
    lastNote = facts::kBaseFreq.defaultValue;
    // Cleared before setupGUI, whose updateLastNoteTextField(0) then blanks the field instead of
    // showing the default base as if it had been played.
    lastNoteShown_ = false;
    releaseKeys();  // the ring is silent now
    emit keyboardReset();
    setupGUI();
    emit edited({KeyboardEdit::Kind::Reset});
}

QPushButton* GlueAll::key(int32_t row, int32_t tag) {
    return rowOf(row).key(tag);
}

void GlueAll::releaseKeys() {
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        for (int32_t tag = 0; tag < facts::kKeysPerRow; ++tag) {
            // A release left waiting would still call setDown(false) later, even on a key the
            // mouse holds down by then.
            keyRelease(row, tag).stop();
            rowOf(row).key(tag)->setDown(false);
        }
    }
}

void GlueAll::setupGUI() {
    {
        const QSignalBlocker blocker(ui_.cascadeCheckBox);
        ui_.cascadeCheckBox->setCheckState(db && db->cascade() ? Qt::Checked : Qt::Unchecked);
    }
    showBaseFreq();
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        // With a null sender this only shows the stored partial and the key titles, so the
        // tooltips are brought up to date once, at the end, and not once a row.
        rowPartialChanged(row, nullptr);
    }
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        for (int32_t prime : KeyboardRow::kPrimes) {
            QSpinBox* const step = rowOf(row).step(prime);
            // Unblocked, a recall would run rowRatioChanged for each exponent that differs,
            // storing it again and emitting an Exponent edit that nobody made.
            const QSignalBlocker blocker(step);
            step->setValue(db ? db->primePowerInRow(row, prime) : 0);
        }
    }
    updateLastNoteTextField(0);
    updateRatioTextFields();
    updateStackFields();
    updateKeyTooltips();
}

void GlueAll::updateLastNoteTextField(int flag) {
    // Shown from the first note on, also when a recall refreshes the window: "Use last note"
    // takes this value, so it must not be hidden.
    lastNoteShown_ = lastNoteShown_ || flag != 0;
    // The text written below already holds the newest note, so a waiting update has nothing left
    // to show, and lastNoteWaiting() turns false.
    if (lastNoteLater_) {
        lastNoteLater_->stop();
    }
    ui_.lastNoteTextField->setText(lastNoteShown_ ? numberText::fixed(lastNote) : QString());
}

void GlueAll::updateRatioTextFields() {
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        rowOf(row).ratioTextField()->setText(db ? text(db->simpRatioInRow(row)) : QString());
    }
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        rowOf(row).powersTextField()->setText(db ? text(db->primePowersInRow(row)) : QString());
    }
    const bool cascade = db && db->cascade();
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        QString readOut;
        if (db) {
            // The quotient comes as "%f" writes it; shown by the window's one number rule.
            readOut = cascade ? text(db->compRatioInRow(row))
                              : numberText::fixed(text(db->quotientInRow(row)).toDouble());
        }
        rowOf(row).cummTextField()->setText(readOut);
    }
}

void GlueAll::updateStackFields() {
    if (!db || db->depth() == 0) {
        ui_.topOfStackTextField->setText(QStringLiteral("stack empty"));
    } else {
        ui_.topOfStackTextField->setText(numberText::fromDouble(db->topOfStack()));
    }
    ui_.stackDepthTextField->setText(QString::number(db ? db->depth() : 0));
}

bool GlueAll::rowKeyPressed(int32_t row, QAbstractButton* sender) {
    return rowKeyPlayed(row, tagOf(sender));
}

// Serves a spin box that sends a new partial and setupGUI, which passes null to show the stored
// one. A value the state refuses is replaced in the box by the stored partial, silently, so that
// the correction does not come back here as another change.
void GlueAll::rowPartialChanged(int32_t row, QSpinBox* sender) {
    const KeyboardRow& outlets = rowOf(row);
    int32_t partial = sender != nullptr ? sender->value() : 0;
    const bool accepted = sender != nullptr && db && db->setFirstPartialInRow(row, partial);
    if (!accepted) {
        partial = db ? db->firstPartialInRow(row) : 0;
        const QSignalBlocker blocker(outlets.stepPartial());
        outlets.stepPartial()->setValue(partial);
    }
    // 64-bit, so that a title near the top of the 32-bit range still names its partial.
    for (int32_t tag = 0; tag < facts::kKeysPerRow; ++tag) {
        outlets.key(tag)->setText(
            QString::number(static_cast<int64_t>(partial) + static_cast<int64_t>(tag)));
    }
    if (sender != nullptr) {
        updateKeyTooltips();
        emit edited({KeyboardEdit::Kind::FirstPartial, row});
    }
}

void GlueAll::rowRatioChanged(int32_t row, QSpinBox* sender) {
    int32_t value = sender->value();
    const int32_t tag = tagOf(sender);
    // The typed number must reach the signal before it is dropped: for 120 the box goes to 0,
    // exponentZeroed carries 120, and only then does value become 0 for the state to store.
    const bool zeroed = !facts::kExponent.holds(value);
    if (zeroed) {
        const QSignalBlocker blocker(sender);
        sender->setValue(0);
        emit exponentZeroed(row, tag, value);
        value = 0;
    } else {
        emit exponentAccepted();
    }
    if (db) {
        // Stores a prime tag's exponent on the row's simple ratio (any other tag stores
        // nothing) and cascades from the row in either case.
        db->setPrimePowerInRow(row, tag, value);
    }
    updateRatioTextFields();
    updateKeyTooltips();
    emit edited({KeyboardEdit::Kind::Exponent, row, tag});
}

void GlueAll::showBaseFreq() {
    const QSignalBlocker blocker(ui_.baseFreqTextField);
    ui_.baseFreqTextField->setValue(db ? db->baseFreq() : 0.0);
}

// The blocked slider does not run volumeChanged, so the generator is told here. The slider takes
// whole numbers: a volume of 7.4 shows as 7 while volume itself keeps 7.4.
void GlueAll::showVolume() {
    const QSignalBlocker blocker(ui_.volumeControl);
    ui_.volumeControl->setValue(static_cast<int>(std::lround(volume)));
    if (gen) {
        gen->followVolume();
    }
}

void GlueAll::baseFreqChanged(QLineEdit* sender) {
    const double value = numberText::toDouble(sender->text());
    if (db) {
        db->setBaseFreq(value);
    }
    updateRatioTextFields();
    updateKeyTooltips();
    emit edited({KeyboardEdit::Kind::BaseFrequency});
}

// After a reset and before any note, lastNote is the default base frequency, so this then sets the
// base to that default.
void GlueAll::replaceBaseFreq(QObject* /*sender*/) {
    if (db) {
        db->setBaseFreq(lastNote);
    }
    showBaseFreq();
    updateRatioTextFields();
    updateKeyTooltips();
    emit edited({KeyboardEdit::Kind::BaseFrequencyFromLastNote});
}

void GlueAll::cascadeChanged(QObject* /*sender*/) {
    const int state = ui_.cascadeCheckBox->checkState() == Qt::Checked ? 1 : 0;
    if (db) {
        db->setCascade(state == 1);
    }
    updateRatioTextFields();
    updateKeyTooltips();
    emit edited({KeyboardEdit::Kind::Cascade});
}

void GlueAll::pushBaseOntoStack(QObject* /*sender*/) {
    if (!(db && db->push())) {
        platform::logLine("Stack pushed when full.");
        updateStackFields();
        return;
    }
    updateStackFields();
    emit edited({KeyboardEdit::Kind::Push});
}

void GlueAll::popTopOfStack(QObject* /*sender*/) {
    if (!(db && db->pop())) {
        // Also a popped base of 0, which the state keeps out of the base: the stack did change.
        platform::logLine("Stack popped when empty.");
        updateStackFields();
        return;
    }
    // A pop brings back another base, so the base field and the keys' pitches are refreshed along
    // with the stack.
    updateStackFields();
    showBaseFreq();
    updateKeyTooltips();
    emit edited({KeyboardEdit::Kind::Pop});
}

void GlueAll::programChange(int program) {
    if (program < 0 || program >= kPresetCount) {
        platform::logFormat(
            "Program change %d recalls no preset: programs 0 ... %d recall "
            "presets 1 ... %d.",
            program, kPresetCount - 1, kPresetCount);
        return;
    }
    // This check must come before the click below: presetClicked on an empty slot would store the
    // current keyboard there. Programs count from 0 and presets from 1, so program 3 is reported
    // as preset 4.
    if (!preset[static_cast<std::size_t>(program)]) {
        platform::logFormat("Program change %d: preset %d is empty; the keyboard stays.", program,
                            program + 1);
        return;
    }
    presetClicked(presets_[static_cast<std::size_t>(program)]);
}

// One button does both jobs: a click on an empty slot stores a copy of the keyboard, and a click
// on a filled one recalls it. A filled slot is never overwritten here; awakeFromNib empties them
// all.
void GlueAll::presetClicked(QAbstractButton* sender) {
    const int32_t tag = tagOf(sender);
    if (tag < 0 || tag >= kPresetCount) {
        platform::logFormat("GlueAll presetClicked called with tag %d, outside 0 to 11.", tag);
        return;
    }
    std::unique_ptr<State>& slot = preset[static_cast<std::size_t>(tag)];
    if (slot) {
        // Copy first: when the copy fails, the keyboard being played stays as it is.
        std::unique_ptr<State> recalled = slot->copy();
        if (!recalled) {
            platform::logLine("GlueAll presetClicked could not copy the preset; keyboard kept.");
            return;
        }
        // Frees the keyboard played until now. The slot keeps its own State, so the preset can be
        // recalled again. The last note and the volume are not part of a recall.
        db = std::move(recalled);
        setupGUI();
        emit edited({KeyboardEdit::Kind::PresetRecall, 0, tag});
        return;
    }
    // When there is no keyboard or the copy fails, the slot stays empty and the next click tries
    // to store again.
    if (db) {
        slot = db->copy();
    }
    // The title promises a stored preset, so it changes only when one was stored.
    if (slot) {
        sender->setText(QStringLiteral("PRE"));
        emit edited({KeyboardEdit::Kind::PresetStore, 0, tag});
    }
}

void GlueAll::volumeChanged(QObject* /*sender*/) {
    volume = ui_.volumeControl->value();
    if (gen) {
        gen->followVolume();
    }
    emit edited({KeyboardEdit::Kind::Volume});
}

void GlueAll::volumeIncrease(QObject* /*sender*/) {
    // Steps by 5 and stops at 50: 44 becomes 49, while 45 and 47 both become 50.
    volume = volume < 45.0 ? volume + 5.0 : 50.0;
    // The slider is set silently, so volumeChanged does not run as well and one click sends one
    // Volume edit.
    showVolume();
    emit edited({KeyboardEdit::Kind::Volume});
}

void GlueAll::volumeDecrease(QObject* /*sender*/) {
    // Stops at 5: 12 becomes 7, while 10 and 8 both become 5.
    volume = volume > 10.0 ? volume - 5.0 : 5.0;
    showVolume();
    emit edited({KeyboardEdit::Kind::Volume});
}
