/*
 * Turns each change of the keyboard or presets into an undo step and keeps the session on disk. An
 * edit signal or a preset action ends in record, which captures the state, pushes a step if it
 * differs from current_, and calls changed for the title and the autosave timer. Undo, redo and
 * opened files run the other way through apply, which writes a snapshot into glue::db and
 * glue::preset. Signals raised by those writes are ignored while applying_ is set. Volume and
 * sound lie outside the snapshots, so they count against baseline_ but make no undo step.
 */
#include "app/session/SessionController.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>

#include <cmath>
#include <utility>

#include "app/GlueAll.h"
#include "app/MidiPanel.h"
#include "app/SoundPanel.h"
#include "app/session/EditNames.h"
#include "app/session/RecentSessions.h"
#include "app/session/SnapshotCommand.h"
#include "midiout/TuningWord.h"
#include "platform/Log.h"
#include "session/SessionFile.h"
#include "session/SessionState.h"
#include "session/TuningExportCommand.h"
#include "tuning/SyxExport.h"

namespace {

// Each step keeps two keyboards and, when it changes them, the presets: a few kilobytes.
constexpr int kUndoLimit = 500;

void log(const QString& line) {
    platform::logLine(line.toStdString());
}

}  // namespace

SessionController::SessionController(QMainWindow& window, GlueAll& glue, const MidiPanel& midi,
                                     SessionDialogs dialogs, QObject* parent)
    : QObject(parent),
      window_(window),
      glue_(glue),
      midi_(midi),
      dialogs_(std::move(dialogs)),
      presets_(window),
      appTitle_(window.windowTitle()) {
    // Qt accepts a limit only while the stack is empty, so it is set before anything can push.
    undo_.setUndoLimit(kUndoLimit);
    autosave_.setSingleShot(true);
    autosave_.setInterval(kAutosaveDelayMs);
    connect(&autosave_, &QTimer::timeout, this, &SessionController::writeAutosave);
    connect(&glue_, &GlueAll::edited, this, &SessionController::keyboardEdited);
    connect(&presets_, &PresetButtons::overwriteWanted, this, &SessionController::overwritePreset);
    connect(&presets_, &PresetButtons::renameWanted, this, &SessionController::renamePreset);
    connect(&presets_, &PresetButtons::clearWanted, this, &SessionController::clearPreset);
    presets_.refresh();
    // Even this first capture reads *current_.presets, so a default KeyboardSnapshot has to carry
    // a non-null presets pointer.
    current_ = capture();
    // Has to precede showTitle, which compares the session with baseline_ to set the modified
    // mark.
    baseline_ = current();
    addMenus();
    window_.installEventFilter(this);
    showTitle();
}

SessionController::~SessionController() {
    // Comes first, while everything the session is read from is still there; a change less than
    // 500 ms old would otherwise be lost with the timer.
    flushAutosave();
    window_.removeEventFilter(this);
    // The menu bar owns the menus and outlives this object, so they are deleted by hand.
    // recentMenu_ is a child of fileMenu_ and goes with it.
    delete fileMenu_;
    delete editMenu_;
    window_.setWindowTitle(appTitle_);
    window_.setWindowModified(false);
}

namespace {

// The panel's fields count whole milliseconds.
SoundSettings panelSound(const SoundSettings& sound) {
    SoundSettings panel = sound;
    panel.attackMs = wholeMilliseconds(sound.attackMs);
    panel.releaseMs = wholeMilliseconds(sound.releaseMs);
    panel.glideMs = wholeMilliseconds(sound.glideMs);
    return panel;
}

}  // namespace

void SessionController::useSoundPanel(SoundPanel& panel) {
    // Asked before soundPanel_ is set, because from then on current() takes the sound from the
    // panel and could differ from baseline_ without any change by the user.
    const bool wasModified = isModified();
    soundPanel_ = &panel;
    if (!wasModified) {
        baseline_ = current();  // the panel's sound is where the session starts from
    }
    connect(&panel, &SoundPanel::soundChanged, this, [this] {
        if (!applyingSound_) {
            changed();
        }
    });
}

void SessionController::newSession() {
    const KeyboardSnapshot before = current_;
    // The edits that the reset signals are dropped, so the reset and the emptied presets become
    // the single undo step pushed below.
    applying_ = true;
    glue_.reset(nullptr);  // the keyboard's defaults, as the reset makes them
    applying_ = false;
    presets_.setPresetSlots({});
    glue::volume = session::kDefaultVolume;
    glue_.showVolume();
    sound_.reset();
    current_ = capture();
    if (!sameSnapshot(before, current_)) {
        undo_.push(new SnapshotCommand(editNames::newSession(), before, current_,
                                       [this](const KeyboardSnapshot& s) { apply(s, true); }));
    }
    filePath_.clear();
    baseline_ = current();
    // The title already shows an unmodified session, but the autosave must still be written, or
    // the next start would bring the former session back.
    changed();
}

bool SessionController::open(const QString& path) {
    const session::ReadResult read = session::loadSession(path);
    if (!read.session) {
        refuse(read.error);
        return false;
    }
    replaceSession(*read.session, editNames::openSession(path));
    filePath_ = path;
    // Taken from the running state and not from the file, so that a value rounded on its way into
    // the panel does not mark the session modified. The title is set again because replaceSession
    // showed it with the old path and baseline.
    baseline_ = current();
    recentSessions::add(path);
    showTitle();
    log(QStringLiteral("Session opened from \"%1\".").arg(path));
    if (!read.note.isEmpty()) {
        log(read.note);
    }
    return true;
}

bool SessionController::save() {
    return filePath_.isEmpty() ? saveAs() : saveTo(filePath_);
}

bool SessionController::saveAs() {
    const QString suggested = filePath_.isEmpty()
                                  ? QStringLiteral("Untitled") + QLatin1String(session::kFileSuffix)
                                  : filePath_;
    const QString path = dialogs_.savePath(suggested);
    // A cancelled dialog counts as not saved, which makes mayClose keep the window open.
    return !path.isEmpty() && saveTo(path);
}

bool SessionController::saveTo(const QString& path) {
    // Captured once, so that baseline_ is exactly what was written to the file.
    const session::Session now = current();
    QString error;
    if (!session::saveSession(now, path, error)) {
        refuse(error);
        return false;
    }
    filePath_ = path;
    baseline_ = now;
    recentSessions::add(path);
    showTitle();
    log(QStringLiteral("Session saved to \"%1\".").arg(path));
    return true;
}

bool SessionController::exportTuning() {
    if (!glue::db) {
        return false;
    }
    const QString suggested =
        filePath_.isEmpty() ? QStringLiteral("tuning")
                            : QFileInfo(filePath_).dir().filePath(QFileInfo(filePath_).baseName());
    const QString name = dialogs_.exportPath(suggested);
    if (name.isEmpty()) {
        return false;
    }
    QString error;
    if (!session::writeTuningFiles(*glue::db, name, midi_.firstNote(), error)) {
        refuse(error);
        return false;
    }
    log(QStringLiteral("Tuning exported to \"%1\" (.scl, .kbm, .tun and .syx).").arg(name));
    // Keys missing from the .syx dump do not fail the export; their number is only logged.
    if (const int leftOut = tuning::keysLeftOutOfDump(*glue::db); leftOut > 0) {
        log(QString::fromStdString(midiout::keysLeftOutLine(
            leftOut, "\"" + (name + QStringLiteral(".syx")).toStdString() + "\"")));
    }
    return true;
}

bool SessionController::mayClose() {
    if (!isModified()) {
        return true;
    }
    const QString name =
        filePath_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath_).fileName();
    switch (dialogs_.unsavedChanges(name)) {
        case SessionDialogs::Unsaved::Save:
            // A save that fails or is cancelled returns false, so the window stays open and the
            // changes are kept.
            return save();
        case SessionDialogs::Unsaved::Discard:
            return true;
        case SessionDialogs::Unsaved::Cancel:
            return false;
    }
    return false;
}

void SessionController::flushAutosave() {
    // The running timer is the only sign that a change is waiting. It is stopped first, so the
    // same change is not written a second time.
    if (autosave_.isActive()) {
        autosave_.stop();
        writeAutosave();
    }
}

session::Session SessionController::current() const {
    if (soundPanel_ != nullptr) {
        return sessionOf(capture(), glue::volume, soundPanel_->sound());
    }
    return sessionOf(capture(), glue::volume, sound_);
}

bool SessionController::isModified() const {
    return !sameSession(current(), baseline_);
}

bool SessionController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close) {
        if (!mayClose()) {
            // Both are needed: ignoring the event refuses the close, and returning true keeps the
            // window's own handler from accepting it. After a permitted close the flush runs even
            // if the user chose Discard, which gives up the save to the user's file but not the
            // autosave.
            event->ignore();
            return true;
        }
        flushAutosave();
    }
    return QObject::eventFilter(watched, event);
}

void SessionController::keyboardEdited(KeyboardEdit edit) {
    if (applying_) {
        return;
    }
    if (edit.kind == KeyboardEdit::Kind::Volume) {
        changed();
        return;
    }
    record(editNames::of(edit));
}

void SessionController::overwritePreset(int tag) {
    // The preset gets its own copy of the state, so later edits of the keyboard do not reach it.
    std::unique_ptr<State> copy = glue::db ? glue::db->copy() : nullptr;
    if (!copy) {
        return;  // the model has logged why
    }
    glue::preset[static_cast<std::size_t>(tag)] = std::move(copy);
    record(editNames::presetOverwrite(tag));
}

void SessionController::renamePreset(int tag) {
    if (!glue::preset[static_cast<std::size_t>(tag)]) {
        return;
    }
    const std::optional<QString> name = dialogs_.presetName(presets_.name(tag));
    if (!name) {
        return;
    }
    // No value means cancelled, but a blank name is accepted and takes the preset's name away.
    // Trimming before the cut keeps leading spaces from using up the permitted length.
    presets_.setName(tag, name->trimmed().left(session::kLongestPresetName));
    record(editNames::presetRename(tag));
}

void SessionController::clearPreset(int tag) {
    glue::preset[static_cast<std::size_t>(tag)].reset();
    presets_.setName(tag, QString());
    record(editNames::presetClear(tag));
}

void SessionController::record(const QString& name) {
    presets_.refresh();
    KeyboardSnapshot after = capture();
    // An action that changed nothing must not be pushed, since a push also discards the steps
    // waiting to be redone. current_ still holds the state before the action here, and moves on
    // only after the push.
    if (!sameSnapshot(after, current_)) {
        undo_.push(new SnapshotCommand(name, current_, after,
                                       [this](const KeyboardSnapshot& s) { apply(s, true); }));
        current_ = std::move(after);
    }
    changed();
}

void SessionController::replaceSession(const session::Session& next, const QString& name) {
    const KeyboardSnapshot before = current_;
    // Volume and sound go in before apply, whose closing call to changed compares the whole
    // session. An empty name, as used at start, makes no undo step.
    glue::volume = next.volume;
    glue_.showVolume();
    sound_ = next.sound;
    if (soundPanel_ != nullptr && next.sound) {
        // Keeps the panel's own signal from calling changed while the session is half replaced.
        applyingSound_ = true;
        soundPanel_->setSound(panelSound(*next.sound));
        applyingSound_ = false;
    }
    apply(snapshotOf(next), false);
    if (!name.isEmpty() && !sameSnapshot(before, current_)) {
        undo_.push(new SnapshotCommand(name, before, current_,
                                       [this](const KeyboardSnapshot& s) { apply(s, true); }));
    }
}

KeyboardSnapshot SessionController::capture() const {
    KeyboardSnapshot snapshot;
    if (glue::db) {
        snapshot.keyboard = session::keyboardOf(*glue::db);
    }
    PresetSlots stored = presets_.presetSlots();
    // Equal presets share one object between snapshots: a hundred steps that edit only the
    // keyboard hold a hundred keyboards but a single set of presets.
    if (samePresets(stored, *current_.presets)) {
        snapshot.presets = current_.presets;
    } else {
        snapshot.presets = std::make_shared<const PresetSlots>(std::move(stored));
    }
    return snapshot;
}

// The last-note field and lastNote are not part of the keyboard: an undo leaves them be, and
// only a new keyboard from a file clears the field, as a preset recall does.
void SessionController::apply(const KeyboardSnapshot& snapshot, bool keepLastNote) {
    applying_ = true;
    // Read before setupGUI, which rebuilds the display, so that the field can be filled again
    // afterwards.
    const bool lastNoteShown = glue_.lastNoteShown();
    // When no state can be made from the snapshot, the old keyboard stays in place.
    if (std::unique_ptr<State> state = session::stateOf(snapshot.keyboard)) {
        glue::db = std::move(state);
    }
    presets_.setPresetSlots(*snapshot.presets);
    glue_.setupGUI();
    if (keepLastNote && lastNoteShown) {
        glue_.updateLastNoteTextField(1);
    }
    // Captured again because the model may not hold exactly what the snapshot asked for; the next
    // edit has to be compared with what is really there. On a match the snapshot itself is kept,
    // and its shared presets with it.
    KeyboardSnapshot applied = capture();
    current_ = sameSnapshot(applied, snapshot) ? snapshot : std::move(applied);
    applying_ = false;
    changed();
}

void SessionController::changed() {
    showTitle();
    // Not restarted by later changes, so that a steady stream of them is still kept each time.
    if (!autosave_.isActive()) {
        // With a change at 0 ms and another at 300 ms, the one write at 500 ms holds both.
        autosave_.start();
    }
}

void SessionController::showTitle() {
    const QString name =
        filePath_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(filePath_).fileName();
    // The program's own title first: window managers and scripts find the window by it.
    window_.setWindowTitle(QStringLiteral("%1 — %2[*]").arg(appTitle_, name));
    // Qt shows the [*] in the title as a star or hides it according to this flag.
    window_.setWindowModified(isModified());
}

void SessionController::writeAutosave() {
    const QString path = autosaveKept_ ? session::autosavePath() : QString();
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (session::saveSession(current(), path, error)) {
        // Forgotten after a success, so that the same error is logged again if it returns.
        lastAutosaveError_.clear();
    } else if (error != lastAutosaveError_) {
        log(error);  // once, not at every change while the folder stays unwritable
        lastAutosaveError_ = error;
    }
}

void SessionController::refuse(const QString& message) {
    log(message);
    dialogs_.refusal(message);
}
