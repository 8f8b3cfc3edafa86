#pragma once

#include <QKeySequence>
#include <QString>

#include <array>

// Every shortcut of the window, in Qt's portable text, with what it does as `--help` says it:
// the actions take their keys from here and the help lists this table, so that the two agree.
namespace shortcuts {

struct Shortcut {
    const char* keys;  // QKeySequence's portable text, as the help prints it
    const char* does;
};

inline constexpr Shortcut kStart{"F5", "start the sound"};
inline constexpr Shortcut kStop{"F6", "stop the sound"};
inline constexpr Shortcut kReset{"Ctrl+R", "reset the keyboard"};
inline constexpr Shortcut kQuit{"Ctrl+Q", "quit"};
inline constexpr Shortcut kShortNotes{"Ctrl+1", "short notes"};
inline constexpr Shortcut kHeldNotes{"Ctrl+2", "held notes"};
inline constexpr Shortcut kLatchNotes{"Ctrl+3", "latched notes"};
inline constexpr Shortcut kSilence{"Ctrl+.", "silence every held and latched note"};
inline constexpr Shortcut kRecord{"Ctrl+Shift+R", "start or stop recording"};
inline constexpr Shortcut kUseLastNote{"Ctrl+L", "make the last note the base frequency"};
inline constexpr Shortcut kPush{"Ctrl+P", "push the base frequency onto the stack"};
inline constexpr Shortcut kPop{"Ctrl+Shift+P", "pop the base frequency from the stack"};
inline constexpr Shortcut kCascade{"Ctrl+K", "cascade the rows, or not"};
inline constexpr Shortcut kVolumeUp{"Ctrl++", "volume up"};
inline constexpr Shortcut kVolumeDown{"Ctrl+-", "volume down"};
// Preset 1 ... 12 is Ctrl+F1 ... Ctrl+F12.
inline constexpr Shortcut kPresets{"Ctrl+F1 ... Ctrl+F12", "store or recall preset 1 ... 12"};
// The areas: the keyboard, Start, the base frequency, the rows, the controls under the keys, the
// tabs.
inline constexpr Shortcut kNextArea{"Ctrl+Tab", "the focus to the next area of the window"};
inline constexpr Shortcut kPreviousArea{"Ctrl+Shift+Tab", "the focus to the area before"};
inline constexpr Shortcut kNewSession{"Ctrl+N", "new session"};
inline constexpr Shortcut kOpenSession{"Ctrl+O", "open a session"};
inline constexpr Shortcut kSaveSession{"Ctrl+S", "save the session"};
inline constexpr Shortcut kSaveSessionAs{"Ctrl+Shift+S", "save the session as"};
inline constexpr Shortcut kExportTuning{"Ctrl+E", "export the tuning"};
inline constexpr Shortcut kUndo{"Ctrl+Z", "undo"};
inline constexpr Shortcut kRedo{"Ctrl+Shift+Z", "redo"};
// On the focused control, as the menu key (which Qt itself answers) and a right click.
inline constexpr Shortcut kControlMenu{"Shift+F10", "the control's menu (the menu key too)"};

// In the order the help lists them.
inline constexpr std::array kAll{
    kStart,      kStop,        kReset,       kQuit,          kShortNotes,   kHeldNotes,
    kLatchNotes, kSilence,     kRecord,      kUseLastNote,   kPush,         kPop,
    kCascade,    kVolumeUp,    kVolumeDown,  kPresets,       kNextArea,     kPreviousArea,
    kNewSession, kOpenSession, kSaveSession, kSaveSessionAs, kExportTuning, kUndo,
    kRedo,       kControlMenu};

inline QKeySequence keys(const Shortcut& shortcut) {
    return QKeySequence(QString::fromLatin1(shortcut.keys), QKeySequence::PortableText);
}

// Ctrl+F1 for preset 0, ... Ctrl+F12 for preset 11.
inline QKeySequence presetKeys(int preset) {
    return QKeySequence(QStringLiteral("Ctrl+F%1").arg(preset + 1), QKeySequence::PortableText);
}

}  // namespace shortcuts
