#include "app/KeyboardLayoutWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

// xkb.h names a member `explicit`, a keyword of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

KeyboardLayoutWatch::KeyboardLayoutWatch(QObject* parent) : QObject(parent) {
    auto* x11 = qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    xcb_connection_t* const connection = x11 != nullptr ? x11->connection() : nullptr;
    uint8_t firstEvent = 0;
    if (connection == nullptr ||
        xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr) == 0) {
        return;
    }
    firstEvent_ = firstEvent;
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
