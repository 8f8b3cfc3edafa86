/*
 * Picks the session options out of argv, then decides whether the program can finish without a
 * window. takeSessionOptions goes first and collects values and mistakes without printing;
 * runWithoutWindow reports the mistake, runs the export or returns nothing.
 */
#include "app/session/CommandLine.h"

#include <cstring>

#include "app/Settings.h"
#include "platform/TerminalText.h"
#include "session/TuningExportCommand.h"

namespace {

constexpr const char* kOpen = "--open";
constexpr const char* kExport = "--export-tuning";

// The option's value from `--name value` or `--name=value`; i moves past what it used.
bool takeValue(int argc, char** argv, int& i, const char* name, QString& value, QString& error) {
    const std::size_t length = std::strlen(name);
    const char* arg = argv[i];
    if (std::strncmp(arg, name, length) != 0) {
        return false;
    }
    if (arg[length] == '=') {
        value = QString::fromLocal8Bit(arg + length + 1);
    } else if (arg[length] != '\0') {
        return false;  // another option that starts alike
    } else if (i + 1 < argc) {
        // Whatever comes next is the value, even if it looks like an option: "--open
        // --export-tuning" opens a session called "--export-tuning".
        value = QString::fromLocal8Bit(argv[++i]);
    } else {
        error = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
    }
    // Catches "--open=" and an empty argument, and keeps a mistake already noted.
    if (value.isEmpty() && error.isEmpty()) {
        error = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
    }
    return true;
}

}  // namespace

SessionCommandLine takeSessionOptions(int& argc, char** argv) {
    SessionCommandLine options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (takeValue(argc, argv, i, kOpen, options.openPath, options.error)) {
            continue;
        }
        if (takeValue(argc, argv, i, kExport, options.exportName, options.error)) {
            options.exportWanted = true;
            continue;
        }
        // Closes the gaps in place: "prog --open s -style x" becomes "prog -style x", argc 3. kept
        // never passes i, so no unread argument is overwritten.
        argv[kept++] = argv[i];
    }
    // Keeps the rule that argv[argc] is null.
    argv[kept] = nullptr;
    argc = kept;
    if (options.error.isEmpty() && options.exportWanted && options.openPath.isEmpty()) {
        options.error = QStringLiteral("--export-tuning needs --open SESSION");
    }
    return options;
}

std::optional<int> runWithoutWindow(const SessionCommandLine& options) {
    if (!options.error.isEmpty()) {
        // The mistake quotes what was typed: escaped, as every text from outside.
        static_cast<void>(platform::writeLine(
            stderr, QStringLiteral("justkeys: %1").arg(options.error).toStdString()));
        return 2;
    }
    if (!options.exportWanted) {
        return std::nullopt;
    }
    return session::exportTuningCommand(options.openPath, options.exportName,
                                        loadSettings().midiFirstNote);
}
