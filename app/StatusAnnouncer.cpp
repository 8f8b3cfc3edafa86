#include "app/StatusAnnouncer.h"

#include <QWidget>

#include "app/status/StatusMessages.h"

StatusAnnouncer::StatusAnnouncer(const StatusMessages& messages, QWidget& label)
    : QObject(&label), messages_(messages), label_(label), idleName_(label.accessibleName()) {
    connect(&messages, &StatusMessages::changed, this, &StatusAnnouncer::announce);
    announce();
}

void StatusAnnouncer::announce() {
    const QString shown = messages_.shownText();
    if (shown == said_) {
        return;  // another message changed behind the one shown
    }
    said_ = shown;
    // The setter sends the change of name to the accessibility bus.
    label_.setAccessibleName(shown.isEmpty() ? idleName_ : QStringLiteral("Status: ") + shown);
}
