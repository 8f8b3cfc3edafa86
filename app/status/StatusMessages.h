#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

// What the status area tells the user, in plain words and apart from the log: each message
// says what happened and what the user can do. A message stays until what mends it happens or
// the user dismisses it; an error is shown before a notice, a notice before a hint, the newest
// first within each.
enum class MessageKind {
    SoundOff,
    OutputUnavailable,
    AudioVariableUnknown,
    ServerLost,
    AudioSettingsNextStart,
    KeyAboveCutoff,
    ExponentZeroed,
    BaseFreqRefused,
    NumberRefused,
    SettingsNotStored,
    FileNotWritten,
    KeysLeftOut,
    MidiLearn,
};

enum class Severity { Hint, Notice, Error };

// Things that happen in the window and mend messages.
enum class StatusEvent : uint32_t {
    OutputStarted = 1U << 0,
    KeySounded = 1U << 1,
    ExponentAccepted = 1U << 2,
    BaseFreqAccepted = 1U << 3,
    NumberAccepted = 1U << 4,
};

struct MessageKindInfo {
    MessageKind kind;
    Severity severity;
    const char* text;    // Qt's %1, %2 take the arguments given to raise()
    uint32_t clearedBy;  // StatusEvent bits
};

// Every kind of message, in the order of MessageKind.
std::span<const MessageKindInfo> messageKinds();
const MessageKindInfo& infoOf(MessageKind kind);

class StatusMessages : public QObject {
    Q_OBJECT

  public:
    struct Message {
        MessageKind kind;
        QString text;
    };

    explicit StatusMessages(QObject* parent = nullptr);

    // Shows the kind's message with its arguments, replacing an earlier one of the same kind.
    void raise(MessageKind kind, const QStringList& args = {});
    // Takes away every message that the event mends.
    void happened(StatusEvent event);
    // The user has read the shown message.
    void dismissShown();
    void clear(MessageKind kind);

    bool has(MessageKind kind) const;
    // The message to show, "" when there is none.
    QString shownText() const;
    const Message* shown() const;

  signals:
    void changed();

  private:
    std::vector<Message> messages_;  // oldest first
};
