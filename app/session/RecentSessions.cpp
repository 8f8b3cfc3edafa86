#include "app/session/RecentSessions.h"

#include <QFileInfo>
#include <QSettings>

namespace recentSessions {

namespace {

const QString kKey = QStringLiteral("session/recent");

QSettings store() {
    return QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
}

}  // namespace

QStringList load() {
    return store().value(kKey).toStringList();
}

void add(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = load();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    while (paths.size() > kLongest) {
        paths.removeLast();
    }
    store().setValue(kKey, paths);
}

void remove(const QString& path) {
    QStringList paths = load();
    paths.removeAll(QFileInfo(path).absoluteFilePath());
    store().setValue(kKey, paths);
}

}  // namespace recentSessions
