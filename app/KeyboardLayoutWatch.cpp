#include "app/KeyboardLayoutWatch.h"

#include <QCoreApplication>
#include <QMetaObject>

// xkb.h names a member `explicit`, a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include "app/DesktopKeyboard.h"

KeyboardLayoutWatch::KeyboardLayoutWatch(QObject* parent) : QObject(parent) {
    const DesktopKeyboard keyboard = desktopKeyboard();
    xcb_connection_t* const connection = keyboard.connection;
    if (connection == nullptr) {
        return;
    }
    firstEvent_ = keyboard.firstEvent;
    // Qt's connection selects these notices for its own keymap; selecting them again only
    // makes sure, as the selection is the connection's.
    constexpr uint16_t kNotices =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, kNotices, 0, kNotices, 0, 0,
                          nullptr);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyboardLayoutWatch::~KeyboardLayoutWatch() {
    if (firstEvent_ >= 0 && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool KeyboardLayoutWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                            qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != firstEvent_) {
        return false;
    }
    // Every notice of the extension has its own kind in the second byte.
    const uint8_t kind = event->pad0;
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
        if (!telling_) {
            telling_ = true;
            QMetaObject::invokeMethod(this, &KeyboardLayoutWatch::tell, Qt::QueuedConnection);
        }
    }
    return false;  // Qt updates its own keymap from them too
}

void KeyboardLayoutWatch::tell() {
    telling_ = false;
    emit layoutChanged();
}
