#include "app/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <cerrno>
#include <map>

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Log.h"

namespace settingsFile {
namespace {

// Far above what the instrument stores; a larger file is not its own.
constexpr std::size_t kLargestBytes = 1024 * 1024;

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The text form a value takes in the file: a number comes back as a string, a list of one as
// that one string, an empty list as no value.
QStringList storedForm(const QVariant& value) {
    if (!value.isValid()) {
        return {};
    }
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        return value.toStringList();
    }
    return {value.toString()};
}

using Contents = std::map<QString, QStringList>;

Contents contentsOf(const QSettings& settings) {
    Contents contents;
    for (const QString& key : settings.allKeys()) {
        contents[key] = storedForm(settings.value(key));
    }
    return contents;
}

// Hidden, as the writer's own temporaries are, should a killed run leave one.
QString besideName(const QString& real) {
    const QFileInfo info(real);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".XXXXXX"));
}

// A name of its own beside the file: QSettings keeps what it read of each file by name for the
// process's life, and a new name is always read afresh.
bool makeBeside(QTemporaryFile& file) {
    if (!file.open()) {
        return false;
    }
    file.close();
    return true;
}

// Main thread: once per run of failures, so that every change does not repeat it.
bool writeFailureReported = false;

bool reported(bool stored, const QString& file) {
    if (stored) {
        writeFailureReported = false;
    } else if (!writeFailureReported) {
        writeFailureReported = true;
        platform::logLine("Settings could not be stored in " + file.toStdString() +
                          "; changes last until the program ends.");
    }
    return stored;
}

// store()'s steps; false at the first that fails, with the file on disk as it was.
bool write(const QString& real, const std::function<void(QSettings&)>& change) {
    if (!QDir().mkpath(QFileInfo(real).absolutePath())) {
        return false;
    }
    const platform::FileRead old = platform::readRegularFile(local(real), kLargestBytes);
    const bool none = old.outcome == platform::FileRead::Outcome::CannotOpen && old.error == ENOENT;
    if (old.outcome != platform::FileRead::Outcome::Read && !none) {
        return false;
    }
    platform::WriteFailure failure;
    QTemporaryFile staging(besideName(real));
    if (!makeBeside(staging) ||
        !platform::replaceFile(local(staging.fileName()), old.bytes, failure)) {
        return false;
    }
    Contents intended;
    {
        QSettings settings(staging.fileName(), QSettings::IniFormat);
        change(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return false;
        }
        intended = contentsOf(settings);
    }
    const platform::FileRead written =
        platform::readRegularFile(local(staging.fileName()), kLargestBytes);
    if (written.outcome != platform::FileRead::Outcome::Read) {
        return false;
    }
    // Read back under a name never read before, so that what is compared is what is on disk.
    QTemporaryFile check(besideName(real));
    if (!makeBeside(check) ||
        !platform::replaceFile(local(check.fileName()), written.bytes, failure)) {
        return false;
    }
    if (contentsOf(QSettings(check.fileName(), QSettings::IniFormat)) != intended) {
        return false;
    }
    return platform::replaceFile(local(real), written.bytes, failure);
}

}  // namespace

QString path() {
    return QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys")).fileName();
}

bool store(const std::function<void(QSettings&)>& change) {
    const QString real = path();
    return reported(write(real, change), real);
}

}  // namespace settingsFile
