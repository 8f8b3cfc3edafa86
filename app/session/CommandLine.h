#pragma once

#include <QString>

#include <optional>

// The session options of the command line: --open SESSION opens that session in the window at
// start; with --export-tuning NAME as well, NAME.scl, NAME.kbm, NAME.tun and NAME.syx are written
// from it and the program exits without a window. Both take their value as the next argument or
// after "=".
struct SessionCommandLine {
    QString openPath;
    QString exportName;
    bool exportWanted = false;
    QString error;  // a mistake in these options
};

// Takes the session options and their values out of argv, leaving the rest to the toolkit.
SessionCommandLine takeSessionOptions(int& argc, char** argv);

// The exit status when the options ask for no window (the export, or a mistake, said on
// standard error); nothing when the window is wanted. Needs no display. Main thread.
std::optional<int> runWithoutWindow(const SessionCommandLine& options);
