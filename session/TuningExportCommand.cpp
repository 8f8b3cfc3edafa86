#include "session/TuningExportCommand.h"

#include <QFileInfo>
#include <QSaveFile>

#include <string>

#include "platform/TerminalText.h"
#include "session/SessionFile.h"
#include "session/SessionState.h"
#include "tuning/SyxExport.h"
#include "tuning/TuningFiles.h"

namespace session {

namespace {

// A refusal names the user's paths and a file's fields: escaped for the terminal, NULs and all.
int refuse(const QString& message) {
    static_cast<void>(platform::writeLine(stderr, message.toStdString()));
    return 1;
}

bool writeFile(const QString& path, const std::string& text, QString& error) {
    QSaveFile file(path);
    const auto size = static_cast<qint64>(text.size());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), size) != size ||
        !file.commit()) {
        error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

bool writeTuningFiles(const State& state, const QString& name, int firstNote, QString& error) {
    const std::string baseName = QFileInfo(name).fileName().toStdString();
    const tuning::TuningFiles files = tuning::tuningFilesOf(state, firstNote, baseName);
    // The receiver shows the dump's name: the file's, cut to what the format holds.
    const std::vector<uint8_t> dump = tuning::bulkDumpOf(state, firstNote, baseName);
    return writeFile(name + QStringLiteral(".scl"), files.scl, error) &&
           writeFile(name + QStringLiteral(".kbm"), files.kbm, error) &&
           writeFile(name + QStringLiteral(".tun"), files.tun, error) &&
           writeFile(name + QStringLiteral(".syx"), std::string(dump.begin(), dump.end()), error);
}

int exportTuningCommand(const QString& sessionPath, const QString& name, int firstNote) {
    if (firstNote < 0 || firstNote > tuning::kHighestFirstNote) {
        return refuse(QStringLiteral("Cannot export the tuning: MIDI first note %1 is out of "
                                     "range (0 ... %2)")
                          .arg(firstNote)
                          .arg(tuning::kHighestFirstNote));
    }
    if (name.isEmpty()) {
        return refuse(QStringLiteral("Cannot export the tuning: no file name given"));
    }
    const ReadResult read = loadSession(sessionPath);
    if (!read.session) {
        return refuse(read.error);
    }
    if (!read.note.isEmpty()) {
        static_cast<void>(platform::writeLine(stderr, read.note.toStdString()));
    }
    const std::unique_ptr<State> state = stateOf(read.session->keyboard);
    if (!state) {
        return refuse(QStringLiteral("Cannot export the tuning: out of memory"));
    }
    QString error;
    if (!writeTuningFiles(*state, name, firstNote, error)) {
        return refuse(error);
    }
    return 0;
}

}  // namespace session
