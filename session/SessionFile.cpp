/*
 * Moves sessions between memory and disk, leaving the text format to sessionToJson() and
 * sessionFromJson() and the file access to the platform functions. Saving makes the folder, then
 * the text, then replaces the file; loading reads a bounded number of bytes and parses them only
 * if the read succeeded. Failures come back as a sentence that names the path.
 */
#include "session/SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

#include "platform/FileRead.h"
#include "platform/FileWrite.h"

namespace session {

bool saveSession(const Session& session, const QString& path, QString& error) {
    const QString refusal = QStringLiteral("Cannot save \"%1\": ").arg(path);
    const QFileInfo info(path);
    // mkpath() also succeeds when the folder already exists, and makes missing parent folders.
    if (!QDir().mkpath(info.absolutePath())) {
        error =
            refusal + QStringLiteral("the folder \"%1\" cannot be made").arg(info.absolutePath());
        return false;
    }
    const QByteArray text = sessionToJson(session);
    platform::WriteFailure failure;
    if (!platform::replaceFile(QFile::encodeName(path).toStdString(), text.toStdString(),
                               failure)) {
        error = refusal + QString::fromLocal8Bit(failure.reason);
        return false;
    }
    return true;
}

ReadResult loadSession(const QString& path) {
    const platform::FileRead read =
        platform::readRegularFile(QFile::encodeName(path).toStdString(), kLargestFileBytes);
    const QString refusal = QStringLiteral("Cannot open \"%1\": ").arg(path);
    ReadResult result;
    switch (read.outcome) {
        case platform::FileRead::Outcome::Read:
            // The one outcome that goes on to the parser, whose own refusals come back in the same
            // ReadResult.
            return sessionFromJson(QByteArray::fromStdString(read.bytes), path);
        case platform::FileRead::Outcome::NotRegular:
            result.error = refusal + QStringLiteral("not a regular file");
            break;
        case platform::FileRead::Outcome::TooLarge:
            // The division gives whole MiB: 4 * 1024 * 1024 bytes appear as 4.
            result.error = refusal + QStringLiteral("larger than %1 MiB, too large for a session")
                                         .arg(kLargestFileBytes / (1024 * 1024));
            break;
        case platform::FileRead::Outcome::CannotOpen:
        case platform::FileRead::Outcome::CannotRead:
            // strerror() may reuse its buffer, so its text is copied into a QString at once.
            result.error = refusal + QStringLiteral("the file cannot be read (%1)")
                                         .arg(QString::fromLocal8Bit(std::strerror(read.error)));
            break;
    }
    return result;
}

// Taken from the generic data folder rather than the application's own, which would move
// with the organisation name the application might set one day.
QString autosavePath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this check the path would start at the root folder, as "/justkeys/autosave" with the
    // suffix.
    if (data.isEmpty()) {
        return QString();
    }
    return data + QStringLiteral("/justkeys/autosave") + QLatin1String(kFileSuffix);
}

}  // namespace session
