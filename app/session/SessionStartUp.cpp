// The session at start: the one named on the command line, or else the last autosave.
#include <QFileInfo>
#include <QStringList>

#include "app/session/RecentSessions.h"
#include "app/session/SessionController.h"
#include "platform/Log.h"
#include "session/SessionFile.h"

void SessionController::startUp(const QString& openPath) {
    for (const QString& line : startUpUnlogged(openPath)) {
        platform::logLine(line.toStdString());
    }
}

QStringList SessionController::startUpUnlogged(const QString& openPath) {
    QStringList lines;
    if (!openPath.isEmpty()) {
        const session::ReadResult read = session::loadSession(openPath);
        if (read.session) {
            // The empty name keeps the start out of the undo history, so the user cannot undo back
            // to the defaults.
            replaceSession(*read.session, QString());
            filePath_ = openPath;
            baseline_ = current();
            recentSessions::add(openPath);
            showTitle();
            if (!read.note.isEmpty()) {
                lines << read.note;
            }
            return lines;
        }
        // The refusal is shown at once while its log line waits for the caller; then the autosave
        // is tried as if no path had been given.
        lines << read.error;
        dialogs_.refusal(read.error);
    }
    const QString path = autosaveKept_ ? session::autosavePath() : QString();
    // A missing autosave is normal, as on a first start, and adds no line.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return lines;
    }
    const session::ReadResult read = session::loadSession(path);
    if (!read.session) {
        lines << read.error;
        return lines;
    }
    replaceSession(*read.session, QString());
    // filePath_ stays empty, so the restored session is untitled and counts as unmodified, and its
    // first save asks for a path.
    baseline_ = current();
    showTitle();
    lines << QStringLiteral("Session restored from \"%1\".").arg(path);
    if (!read.note.isEmpty()) {
        lines << read.note;
    }
    return lines;
}
