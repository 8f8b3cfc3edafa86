#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "session/Session.h"

// A session as the text of a session file, and back.
namespace session {

QByteArray sessionToJson(const Session& session);

struct ReadResult {
    std::optional<Session> session;  // nothing when the text is refused
    QString error;                   // why it was refused, naming the file and the field
    QString note;                    // after a successful read: what the user should know
};

// Validates everything before it gives a session: any fault refuses the whole text. fileName
// is only used in the messages.
ReadResult sessionFromJson(const QByteArray& text, const QString& fileName);

}  // namespace session
