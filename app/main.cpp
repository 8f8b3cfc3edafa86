#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/Settings.h"

namespace {

constexpr const char* kUsage =
    "Usage: justkeys [--help] [--version] [Qt options]\n"
    "\n"
    "A keyboard for exploring just intonation: four rows of ten keys, each row sounding ten\n"
    "harmonic partials of the base frequency times a ratio 2^a 3^b 5^c 7^d.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  JUSTKEYS_AUDIO  sound output: jack, pulse, alsa or null, optionally :DEVICE\n"
    "\n"
    "Settings (MIDI first note and source, audio back end, device and slice length) are kept\n"
    "in ~/.config/justkeys/justkeys.conf; JUSTKEYS_AUDIO wins over the stored back end.\n";

bool isOption(const char* arg, const char* shortName, const char* longName) {
    return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before the window system is reached, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (isOption(argv[i], "-h", "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (isOption(argv[i], "-v", "--version")) {
            std::printf("justkeys %s\n", JUSTKEYS_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("justkeys"));
    QApplication::setApplicationVersion(QStringLiteral(JUSTKEYS_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("justkeys"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/justkeys.png")));

    // The output is found and opened at start-up, so its settings come first.
    SettingsStore settings(loadSettings());
    InstrumentWindow window;
    InstrumentControllers controllers(window.outlets());
    AudioOutputPanel& audioOutput = controllers.audioOutput();
    audioOutput.useSettings(settings);
    if (!sliceFramesStored()) {
        audioOutput.findSliceLength();
    }
    controllers.startUp();
    MidiPanel& midi = controllers.midi();
    midi.openMidiInput();
    midi.useSettings(settings);
    MidiOutputPanel& midiOutput = controllers.midiOutput();
    midiOutput.openMidiOutput();
    midiOutput.useSettings(settings);
    GlueAll& glue = controllers.glue();
    QObject::connect(&app, &QApplication::aboutToQuit, &glue, &GlueAll::stopOutputBeforeExit);
    QObject::connect(&app, &QApplication::aboutToQuit, &midi, &MidiPanel::closeMidiInput);
    QObject::connect(&app, &QApplication::aboutToQuit, &controllers.recording(),
                     &RecordPanel::stopRecording);
    QObject::connect(&app, &QApplication::aboutToQuit, &midiOutput,
                     &MidiOutputPanel::closeMidiOutput);
    window.show();
    return QApplication::exec();
}
