/*
 * Undoes and redoes by handing a whole stored snapshot to the callback, then logs the step's name.
 */
#include "app/session/SnapshotCommand.h"

#include <utility>

#include "platform/Log.h"

SnapshotCommand::SnapshotCommand(const QString& name, KeyboardSnapshot before,
                                 KeyboardSnapshot after, Apply apply)
    : QUndoCommand(name),
      before_(std::move(before)),
      after_(std::move(after)),
      apply_(std::move(apply)) {}

void SnapshotCommand::undo() {
    apply_(before_);
    platform::logLine(QStringLiteral("Undo %1").arg(text()).toStdString());
}

void SnapshotCommand::redo() {
    // Reading made_ also clears it, so the call from push stops here and later ones apply after_.
    if (std::exchange(made_, false)) {
        return;
    }
    apply_(after_);
    platform::logLine(QStringLiteral("Redo %1").arg(text()).toStdString());
}
