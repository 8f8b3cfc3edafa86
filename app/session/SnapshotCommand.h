#pragma once

#include <QUndoCommand>

#include <functional>

#include "app/session/KeyboardSnapshot.h"

// One undo step: the keyboard and presets before and after a change that has already been
// made. Undo and redo put a snapshot back and log one line, "Undo row 2 exponent of 3", without
// running the action again, so the action's own log lines are not repeated. Main thread.
class SnapshotCommand : public QUndoCommand {
  public:
    using Apply = std::function<void(const KeyboardSnapshot&)>;

    SnapshotCommand(const QString& name, KeyboardSnapshot before, KeyboardSnapshot after,
                    Apply apply);

    void undo() override;
    void redo() override;

  private:
    KeyboardSnapshot before_;
    KeyboardSnapshot after_;
    Apply apply_;
    bool made_ = true;  // QUndoStack::push calls redo for a change that is already made
};
