#include "session/SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace session {

bool saveSession(const Session& session, const QString& path, QString& error) {
    const QString refusal = QStringLiteral("Cannot save \"%1\": ").arg(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        error =
            refusal + QStringLiteral("the folder \"%1\" cannot be made").arg(info.absolutePath());
        return false;
    }
    const QByteArray text = sessionToJson(session);
    QSaveFile file(path);
    // Writing in place would break the promise that the old file stays whole.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        error = refusal + file.errorString();
        return false;
    }
    if (file.write(text) != text.size()) {
        error = refusal + file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = refusal + file.errorString();
        return false;
    }
    return true;
}

ReadResult loadSession(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.error = QStringLiteral("Cannot open \"%1\": the file cannot be read (%2)")
                           .arg(path, file.errorString());
        return result;
    }
    return sessionFromJson(file.readAll(), path);
}

// Taken from the generic data folder rather than the application's own, which would move
// with the organisation name the application might set one day.
QString autosavePath() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
        return QString();
    }
    return data + QStringLiteral("/justkeys/autosave") + QLatin1String(kFileSuffix);
}

}  // namespace session
