#include "session/TuningExportCommand.h"

#include <QFile>
#include <QFileInfo>

#include <string>
#include <string_view>
#include <vector>

#include "midiout/TuningWord.h"
#include "platform/FileWrite.h"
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

// A name that is a folder, or ends as one, would write hidden files ".scl" ... into it.
bool namesAFolder(const QString& name) {
    return name.endsWith(u'/') || QFileInfo(name).isDir() || QFileInfo(name).fileName() == u"." ||
           QFileInfo(name).fileName() == u"..";
}

}  // namespace

bool writeTuningFiles(const State& state, const QString& name, int firstNote, QString& error) {
    if (namesAFolder(name)) {
        error = QStringLiteral(
                    "Cannot export the tuning: \"%1\" is a folder; give a file name "
                    "without extension")
                    .arg(name);
        return false;
    }
    const std::string baseName = QFileInfo(name).fileName().toStdString();
    const tuning::TuningFiles files = tuning::tuningFilesOf(state, firstNote, baseName);
    // The receiver shows the dump's name: the file's, cut to what the format holds.
    const std::vector<uint8_t> dump = tuning::bulkDumpOf(state, firstNote, baseName);
    const std::string stem = QFile::encodeName(name).toStdString();
    const std::string_view dumpBytes(reinterpret_cast<const char*>(dump.data()), dump.size());
    // All four or none: a synthesizer given a new .scl beside an old .kbm plays neither tuning.
    const platform::NewFile written[] = {{stem + ".scl", files.scl},
                                         {stem + ".kbm", files.kbm},
                                         {stem + ".tun", files.tun},
                                         {stem + ".syx", dumpBytes}};
    platform::WriteFailure failure;
    if (!platform::replaceFiles(written, failure)) {
        error = QStringLiteral("Cannot write \"%1\": %2")
                    .arg(QFile::decodeName(failure.path.c_str()),
                         QString::fromLocal8Bit(failure.reason));
        return false;
    }
    return true;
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
    if (const int leftOut = tuning::keysLeftOutOfDump(*state); leftOut > 0) {
        const std::string file = "\"" + (name + QStringLiteral(".syx")).toStdString() + "\"";
        static_cast<void>(platform::writeLine(stderr, midiout::keysLeftOutLine(leftOut, file)));
    }
    return 0;
}

}  // namespace session
