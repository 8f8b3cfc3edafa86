/*
 * Looks up the application's X connection and sets up the keyboard extension on it through
 * xkbcommon; connection stays null unless both succeed, so callers need to test only that field.
 */
#include "app/DesktopKeyboard.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>

DesktopKeyboard desktopKeyboard() {
    // The offscreen platform answers for X11 too, without a connection.
    auto* x11 = qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    DesktopKeyboard keyboard;
    xcb_connection_t* const connection = x11 != nullptr ? x11->connection() : nullptr;
    // The setup returns 0 when the server lacks the extension or a recent enough version of it.
    if (connection != nullptr &&
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                    XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                    &keyboard.firstEvent, nullptr) != 0) {
        keyboard.connection = connection;
    }
    return keyboard;
}
