#pragma once

#include <xcb/xcb.h>

#include <cstdint>

// The X server's keyboard extension on the window's own connection, where the window runs on
// xcb. GUI thread, after the application is made.
struct DesktopKeyboard {
    xcb_connection_t* connection = nullptr;  // null: not on xcb, or no keyboard extension
    uint8_t firstEvent = 0;                  // the extension's first event code
};
DesktopKeyboard desktopKeyboard();
