/*
 * Sets a per-client flag on the connection desktopKeyboard finds and waits for the server's reply,
 * which tells whether the flag is now in force.
 */
#include "app/DetectableRepeat.h"

// xkb.h names a member `explicit`, a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

#include "app/DesktopKeyboard.h"

bool askForDetectableAutoRepeat() {
    xcb_connection_t* const connection = desktopKeyboard().connection;
    if (connection == nullptr) {
        return false;
    }
    constexpr uint32_t kFlag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t* const reply = xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, kFlag, kFlag, 0, 0, 0),
        nullptr);
    // A failed request gives a null reply, which counts as refused and which free accepts.
    const bool granted = reply != nullptr && (reply->value & kFlag) != 0;
    std::free(reply);
    return granted;
}
