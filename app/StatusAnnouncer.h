#pragma once

#include <QObject>
#include <QString>

class QWidget;
class StatusMessages;

// Tells a screen reader each status message as it is shown: the message label's accessible
// name becomes "Status: " and the message, a change of name that the accessibility bus passes
// on as an event (Qt 6.4 has no announcement of its own). With no message the label keeps the
// name it had. Main thread.
class StatusAnnouncer : public QObject {
    Q_OBJECT

  public:
    // Both must outlive the announcer, which `label` owns.
    StatusAnnouncer(const StatusMessages& messages, QWidget& label);

  private:
    void announce();

    const StatusMessages& messages_;
    QWidget& label_;
    QString idleName_;
    QString said_;
};
