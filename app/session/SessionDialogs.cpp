/*
 * Answers the session's questions with Qt's modal dialogs, one lambda for each. The lambdas hold
 * just a pointer to the owner window and open their dialog when called. Cancelling comes back as
 * an empty path, no name or Unsaved::Cancel. Paths are adjusted before they are returned: a
 * session path without an extension gains one, and an export path loses its own.
 */
#include "app/session/SessionDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

#include "platform/Log.h"
#include "session/Session.h"
#include "session/SessionFile.h"

namespace {

QString sessionFilter() {
    return QStringLiteral("justkeys sessions (*%1)").arg(QLatin1String(session::kFileSuffix));
}

}  // namespace

SessionDialogs desktopDialogs(QWidget& parent) {
    QWidget* const owner = &parent;
    SessionDialogs dialogs;
    dialogs.openPath = [owner] {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open session"), QString(),
                                            sessionFilter());
    };
    dialogs.savePath = [owner](const QString& suggested) {
        QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Save session"),
                                                    suggested, sessionFilter());
        // "song" gets the session suffix, while "song.bak" is left as typed.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
            path += QLatin1String(session::kFileSuffix);
        }
        return path;
    };
    dialogs.exportPath = [owner](const QString& suggested) {
        const QString path = QFileDialog::getSaveFileName(
            owner, QStringLiteral("Export tuning (.scl, .kbm, .tun and .syx)"), suggested,
            QStringLiteral("Scala scale (*.scl)"));
        // The export adds its own four extensions, so the chosen one is taken off. Only the last
        // goes: "just.5.scl" becomes "just.5".
        const QFileInfo info(path);
        return path.isEmpty() || info.suffix().isEmpty()
                   ? path
                   : info.dir().filePath(info.completeBaseName());
    };
    dialogs.presetName = [owner](const QString& current) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(
            owner, QStringLiteral("Rename preset"),
            QStringLiteral("Name (at most %1 characters):").arg(session::kLongestPresetName),
            QLineEdit::Normal, current, &ok);
        // The flag tells a cancelled dialog from an accepted empty text, which is a valid answer
        // and removes the name.
        return ok ? std::optional<QString>(name) : std::nullopt;
    };
    dialogs.unsavedChanges = [owner](const QString& fileName) {
        const auto answer = QMessageBox::question(
            owner, QStringLiteral("Save changes?"),
            QStringLiteral("The session \"%1\" has changes that are not saved.").arg(fileName),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        // Whatever is neither Save nor Discard, such as closing the box with Escape, becomes
        // Cancel, so nothing is lost by dismissing the question.
        return answer == QMessageBox::Save      ? SessionDialogs::Unsaved::Save
               : answer == QMessageBox::Discard ? SessionDialogs::Unsaved::Discard
                                                : SessionDialogs::Unsaved::Cancel;
    };
    dialogs.refusal = [owner](const QString& message) {
        // The message quotes paths and a file's fields: shown as the log writes them, control
        // characters and NULs escaped, and never taken for rich text.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("justkeys"),
                        QString::fromStdString(platform::escapeControls(message.toStdString())),
                        QMessageBox::Ok, owner);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    return dialogs;
}
