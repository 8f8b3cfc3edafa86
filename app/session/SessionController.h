#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUndoStack>

#include <optional>

#include "app/KeyboardEdit.h"
#include "app/session/KeyboardSnapshot.h"
#include "app/session/PresetButtons.h"
#include "app/session/SessionDialogs.h"

class SoundPanel;
class GlueAll;
class MidiPanel;
class QAction;
class QMainWindow;
class QMenu;

// Everything the user makes, kept: the File menu (new, open, save, recent files, tuning
// export), the Edit menu's undo and redo of every change of the keyboard and the presets, the
// autosave within a second of each change, and the question at close when changes are not
// saved to the user's own file. Wraps the actions of GlueAll: they run and log as they always
// have, and this takes a snapshot after each. Main thread.
class SessionController : public QObject {
    Q_OBJECT

  public:
    // The autosave comes at most this long after the change that it keeps.
    static constexpr int kAutosaveDelayMs = 500;

    // Adds the File and Edit menus to the window's menu bar. The window, the controller and
    // the MIDI panel (whose first note the tuning export takes) must outlive this.
    SessionController(QMainWindow& window, GlueAll& glue, const MidiPanel& midi,
                      SessionDialogs dialogs, QObject* parent = nullptr);
    ~SessionController() override;
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // After the controller's start-up has set up the defaults: the session at openPath, or
    // else the last autosave; a refused file is logged and the defaults stay.
    void startUp(const QString& openPath = QString());
    // startUp, with the lines it has to log handed back instead: for a start that logs them
    // later, after the lines of the outputs opened once the window is shown.
    QStringList startUpUnlogged(const QString& openPath = QString());
    // The sound settings (note mode, timbre, times) go into the session from this panel, and
    // a session's come back to it; before startUp. The panel must outlive this.
    void useSoundPanel(SoundPanel& panel);
    // For a session manager that keeps the session in a file of its own: no autosave is
    // brought back at start or written. Before startUp.
    void keepNoAutosave() { autosaveKept_ = false; }

    void newSession();
    // False when the file is refused: the message is shown and nothing changes.
    bool open(const QString& path);
    bool save();
    bool saveAs();
    bool saveTo(const QString& path);
    bool exportTuning();
    // Asks about changes not saved to the user's file; true when the window may close.
    bool mayClose();
    // Writes the autosave now if a change is waiting for it.
    void flushAutosave();

    session::Session current() const;
    const QString& filePath() const { return filePath_; }
    bool isModified() const;
    QUndoStack& undoStack() { return undo_; }
    PresetButtons& presets() { return presets_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* editMenu() const { return editMenu_; }
    QMenu* recentMenu() const { return recentMenu_; }
    QTimer& autosaveTimer() { return autosave_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // In SessionMenus.cpp.
    void addMenus();
    void fillRecentMenu();

    void keyboardEdited(KeyboardEdit edit);
    void overwritePreset(int tag);
    void renamePreset(int tag);
    void clearPreset(int tag);
    // Takes the change just made as one undo step named `name`.
    void record(const QString& name);
    void replaceSession(const session::Session& next, const QString& name);
    KeyboardSnapshot capture() const;
    void apply(const KeyboardSnapshot& snapshot, bool keepLastNote);
    void changed();
    void showTitle();
    void writeAutosave();
    void refuse(const QString& message);

    QMainWindow& window_;
    GlueAll& glue_;
    const MidiPanel& midi_;
    SessionDialogs dialogs_;
    PresetButtons presets_;
    QUndoStack undo_;
    QTimer autosave_;
    QString appTitle_;
    KeyboardSnapshot current_;                     // as last recorded or applied
    session::Session baseline_;                    // as last opened, saved or started
    std::optional<session::SoundSettings> sound_;  // kept from the file, written back
    SoundPanel* soundPanel_ = nullptr;             // when there is one, the sound is its
    bool applyingSound_ = false;
    QString filePath_;
    QString lastAutosaveError_;
    bool applying_ = false;
    bool autosaveKept_ = true;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
};
