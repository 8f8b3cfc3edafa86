/*
 * Starts the program in stages, each needing more of the system than the one before. Session
 * options are taken out of argv and any work without a window is done first; then help, version
 * and mistyped options are answered, still without a display. Only then come QApplication, the
 * stored settings, the window and its controllers, and the session. The audio output and the MIDI
 * clients are opened from a callback after the first paint, and the log lines kept from opening
 * the session are written after them.
 */
#include <QApplication>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/AfterFirstPaint.h"
#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/Settings.h"
#include "app/Shortcuts.h"
#include "app/SoundPanel.h"
#include "app/nsm/NsmClient.h"
#include "app/session/CommandLine.h"
#include "app/session/SessionController.h"
#include "platform/AlsaErrors.h"
#include "platform/Log.h"
#include "platform/TerminalText.h"

namespace {

// usage() puts the shortcut table between this and kUsageTail. The descriptions start after 29
// characters, the width the table's format keeps to.
constexpr const char* kUsageHead =
    "Usage: justkeys [OPTION]... [Qt options]\n"
    "\n"
    "A keyboard for exploring just intonation: four rows of ten keys, each row sounding ten\n"
    "harmonic partials of the base frequency times a ratio 2^a 3^b 5^c 7^d.\n"
    "\n"
    "Options:\n"
    "  -h, --help                 show this help and exit\n"
    "  -v, --version              show the version and exit\n"
    "      --open FILE            open the session saved in FILE\n"
    "      --export-tuning NAME   with --open: write that session's tuning to NAME.scl,\n"
    "                             NAME.kbm, NAME.tun and NAME.syx, and exit without a\n"
    "                             window\n"
    "  Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n"
    "\n"
    "Shortcuts:\n";

// Written by hand: the ranges, defaults and settings path quoted here follow nothing by
// themselves, so a change to one of them has to be made here too.
constexpr const char* kUsageTail =
    "  1 ... 0, Q ... P,          play rows 1 to 4, by the keys' places on the keyboard\n"
    "  A ... ;, Z ... /\n"
    "  Escape                     in a number field: give back its value and play again;\n"
    "                             on the keyboard, in Held or Latch mode: silence every note\n"
    "  Return                     in a number field: take the number and play again\n"
    "  Tab, Shift+Tab             the next or the previous control\n"
    "\n"
    "MIDI in (the keyboard map, on the MIDI in tab):\n"
    "  40 keys from the first note  notes first note ... +39 play the keys, row 1's first:\n"
    "                             from note 36, note 60 plays row 3's key 5\n"
    "  Nearest key                a note plays the key nearest its equal-tempered pitch,\n"
    "                             within the tolerance: on the default keyboard A4 (440 Hz)\n"
    "                             plays 22 Hz x 20, row 2's last key\n"
    "  Harmonic chords            the notes held sound as partials of one fundamental:\n"
    "                             C4 E4 G4 sound 4:5:6\n"
    "  Pitch bend bends every note (2 semitones unless set); program change 0 ... 11\n"
    "  recalls a stored preset 1 ... 12.\n"
    "  MIDI learn: right-click a control (or Shift+F10 on it), choose \"Learn MIDI\n"
    "  controller\" and move a controller: moving controller 7 then moves the volume over\n"
    "  5 ... 50; a button acts as the value crosses 64 upward.\n"
    "\n"
    "Environment:\n"
    "  JUSTKEYS_AUDIO             sound output: jack, pulse, alsa or null, optionally :DEVICE\n"
    "                             (e.g. alsa:hw:1); wins over the stored back end\n"
    "  NSM_URL                    a session manager's address (osc.udp://HOST:PORT/): the\n"
    "                             manager opens, saves, shows and hides the session and\n"
    "                             ends the program; no autosave is kept\n"
    "\n"
    "Settings (MIDI first note and source, the controllers learnt, MIDI output destination,\n"
    "tuning and bend range, audio back end, device and slice length, note mode, timbre, attack,\n"
    "release and glide, recording file type and samples) are kept in\n"
    "~/.config/justkeys/justkeys.conf.\n";

// The shortcuts from the window's own table, so that the help lists exactly what works.
std::string usage() {
    std::string text = kUsageHead;
    for (const shortcuts::Shortcut& shortcut : shortcuts::kAll) {
        // Two spaces and a field of 27 make the 29 characters before the description: "F5" is
        // followed by 25 spaces of padding. Keys longer than 27 characters are not cut but push
        // their description to the right.
        text += platform::formatText("  %-27s%s\n", shortcut.keys, shortcut.does);
    }
    return text + kUsageTail;
}

bool isOption(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

// Qt's own options (QGuiApplication's and QApplication's), which Qt takes out of argv.
bool isOneOf(const char* arg, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [arg](const char* name) { return std::strcmp(arg, name) == 0; });
}

// These take the next argument as their value. Without this list, the "Fusion" of "-style Fusion"
// would be reported as an unknown option.
bool isQtOptionWithValue(const char* arg) {
    return isOneOf(
        arg, {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qmljsdebugger",
              "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-display", "-geometry",
              "-style", "-stylesheet", "-title", "-session", "-name"});
}

// Options complete in one argument. The lengths count the equals sign, so "-style=Fusion" matches
// here and a bare "-style" is left to isQtOptionWithValue().
bool isQtFlag(const char* arg) {
    return isOneOf(arg, {"-widgetcount", "-reverse", "-nograb", "-dograb", "-sync"}) ||
           std::strncmp(arg, "-style=", 7) == 0 || std::strncmp(arg, "-platform=", 10) == 0 ||
           std::strncmp(arg, "-qmljsdebugger=", 15) == 0;
}

enum class Answer { Run, Help, Version, Unknown };

// The help or the version on standard output. A script that redirects it to a full disk or a
// closed pipe learns so from the exit status and a line on standard error.
int answerWith(const std::string& text) {
    if (platform::writeText(stdout, text)) {
        return 0;
    }
    // Kept before the calls below, which may change errno while they build and write the message.
    const int error = errno;
    static_cast<void>(platform::writeLine(
        stderr, platform::formatText("justkeys: cannot write to standard output: %s",
                                     std::strerror(error))));
    // 1 is for output that could not be written; main() returns 2 for a mistyped command line.
    return 1;
}

// Answered before the window system is reached, so that they work without a display.
Answer answerOf(int argc, char* argv[], const char*& unknown) {
    // Left to right, and the first answer wins: "--help --bad" gives the help, "--bad --help" the
    // error.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (isOption(arg, "-h", "--help")) {
            return Answer::Help;
        }
        if (isOption(arg, "-v", "--version")) {
            return Answer::Version;
        }
        if (std::strcmp(arg, "--open") == 0 || std::strcmp(arg, "--export-tuning") == 0 ||
            isQtOptionWithValue(arg)) {
            // The last argument has no value after it, so the option itself is what gets reported.
            if (i + 1 >= argc) {
                unknown = arg;
                return Answer::Unknown;
            }
            // The value is passed over unread: in "-style --help" the second word is the style's
            // value and the program runs.
            ++i;
            continue;
        }
        if (std::strncmp(arg, "--open=", 7) == 0 ||
            std::strncmp(arg, "--export-tuning=", 16) == 0 || isQtFlag(arg)) {
            continue;
        }
        // Points into argv, so it stays valid for main() to print. A bare word such as a file name
        // ends here too.
        unknown = arg;
        return Answer::Unknown;
    }
    return Answer::Run;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Session options first, taken out of argv: the export needs no display.
    const SessionCommandLine sessionOptions = takeSessionOptions(argc, argv);
    // A value is the exit status of work already done; none means going on to the window.
    if (const std::optional<int> status = runWithoutWindow(sessionOptions)) {
        return *status;
    }

    const char* unknown = nullptr;
    switch (answerOf(argc, argv, unknown)) {
        case Answer::Help:
            return answerWith(usage());
        case Answer::Version:
            return answerWith(platform::formatText("justkeys %s\n", JUSTKEYS_VERSION));
        case Answer::Unknown:
            // The unknown argument is as typed: escaped, as every text from outside. The
            // status says the mistake, whether or not standard error takes the words.
            static_cast<void>(platform::writeLine(
                stderr,
                platform::formatText("justkeys: unknown option or missing value: %s", unknown)));
            static_cast<void>(platform::writeText(stderr, std::string("\n") + usage()));
            return 2;
        case Answer::Run:
            break;
    }
    // Before anything reaches ALSA, so that its own error printing never reaches the terminal.
    platform::routeAlsaErrorsToLog();

    // Must come before the first widget. It keeps a reference to argc and takes Qt's options out
    // of argv, which is why answerOf() has looked at them before.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("justkeys"));
    QApplication::setApplicationVersion(QStringLiteral(JUSTKEYS_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("justkeys"));

    // The output's settings come first, for the output opened once the window is shown.
    SettingsStore settings(loadSettings());
    // Locals are destroyed in reverse order: the controllers go before the window, and the window
    // before the settings, which the panels go on using.
    InstrumentWindow window;
    InstrumentControllers controllers(window);
    AudioOutputPanel& audioOutput = controllers.audioOutput();
    audioOutput.useSettings(settings);
    // A stored slice length is left alone; one is looked for only when none is stored.
    if (!sliceFramesStored()) {
        audioOutput.findSliceLength();
    }
    // The output is not opened here but by openOutput() in the callback below.
    controllers.startUp(GlueAll::OutputOpening::Later);
    MidiPanel& midi = controllers.midi();
    controllers.sound().useSettings(settings);
    MidiOutputPanel& midiOutput = controllers.midiOutput();
    controllers.recording().useSettings(settings);
    GlueAll& glue = controllers.glue();
    // aboutToQuit comes as the event loop ends, while all these objects still exist. The slots run
    // in the order they are connected: sound output, MIDI in, recording, MIDI out.
    QObject::connect(&app, &QApplication::aboutToQuit, &glue, &GlueAll::stopOutputBeforeExit);
    QObject::connect(&app, &QApplication::aboutToQuit, &midi, &MidiPanel::closeMidiInput);
    QObject::connect(&app, &QApplication::aboutToQuit, &controllers.recording(),
                     &RecordPanel::stopRecording);
    QObject::connect(&app, &QApplication::aboutToQuit, &midiOutput,
                     &MidiOutputPanel::closeMidiOutput);
    SessionController sessions(window, glue, midi, desktopDialogs(window));
    sessions.useSoundPanel(controllers.sound());
    // Under a session manager the session is the manager's, opened when it says so.
    std::unique_ptr<NsmClient> sessionManager;
    // An unset and an empty NSM_URL count alike as no manager. The client uses the window and the
    // sessions, and being declared after both it is destroyed before them.
    if (const QString url = qEnvironmentVariable("NSM_URL"); !url.isEmpty()) {
        sessionManager = std::make_unique<NsmClient>(window, sessions);
        sessionManager->announce(url, QString::fromLocal8Bit(argv[0]));
    }
    // The lines this would have logged are kept and written at the end of the callback below.
    const QStringList sessionLines = sessions.startUpUnlogged(sessionOptions.openPath);
    window.fitToScreen();
    window.show();
    // The audio and MIDI clients take a good part of the start, and the icon's decoding a few
    // milliseconds more: the window is up and drawn before them.
    afterFirstPaint(window, [&] {
        // The callback holds main()'s locals by reference; they last until exec() has returned.
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/justkeys.png")));
        controllers.openOutput();
        // Each MIDI side is opened first and given its stored settings after, unlike the audio,
        // sound and recording panels, which have theirs before the window is shown.
        midi.openMidiInput();
        midi.useSettings(settings);
        midiOutput.openMidiOutput();
        midiOutput.useSettings(settings);
        for (const QString& line : sessionLines) {
            platform::logLine(line.toStdString());
        }
    });
    return QApplication::exec();
}
