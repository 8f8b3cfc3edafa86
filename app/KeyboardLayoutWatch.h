#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Tells when the X server's keyboard layout changed while the program runs (setxkbmap, a
// desktop's layout switch): the keyboard extension's new-keyboard and map notices that Qt's
// own connection receives. Nothing is told where the window does not run on xcb. GUI thread.
class KeyboardLayoutWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

  public:
    explicit KeyboardLayoutWatch(QObject* parent = nullptr);
    ~KeyboardLayoutWatch() override;
    KeyboardLayoutWatch(const KeyboardLayoutWatch&) = delete;
    KeyboardLayoutWatch& operator=(const KeyboardLayoutWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  signals:
    // Once for the notices of one change, after Qt took them.
    void layoutChanged();

  private:
    void tell();

    int firstEvent_ = -1;  // the keyboard extension's first event code; -1 without one
    bool telling_ = false;
};
