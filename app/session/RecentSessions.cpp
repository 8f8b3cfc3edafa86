#include "app/session/RecentSessions.h"

#include <QFileInfo>
#include <QSettings>

#include "app/SettingsFile.h"

namespace recentSessions {

namespace {

const QString kKey = QStringLiteral("session/recent");

QSettings store() {
    return QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
}

}  // namespace

QStringList load() {
    QStringList paths = store().value(kKey).toStringList();
    if (paths.size() > kLongest) {
        // A list grown longer elsewhere (by hand, by another program) is cut once, so that
        // neither the menu nor the next start carries it whole.
        paths.resize(kLongest);
        settingsFile::store([&](QSettings& stored) { stored.setValue(kKey, paths); });
    }
    return paths;
}

void add(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = load();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    while (paths.size() > kLongest) {
        paths.removeLast();
    }
    settingsFile::store([&](QSettings& stored) { stored.setValue(kKey, paths); });
}

void remove(const QString& path) {
    QStringList paths = load();  // at most kLongest
    paths.removeAll(QFileInfo(path).absoluteFilePath());
    settingsFile::store([&](QSettings& stored) { stored.setValue(kKey, paths); });
}

}  // namespace recentSessions
