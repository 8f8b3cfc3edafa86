#pragma once

#include <QObject>
#include <QString>

#include "app/status/LogLineInbox.h"

class GlueAll;
class NumberField;
class SoundIndicator;
class StatusMessages;

// Raises and clears the status area's messages from what the controllers do and what the
// audio output logs: the output's own lines name the reason it cannot play (a JACK server at
// another rate, a bad JUSTKEYS_AUDIO, a lost server), and the message keeps it on the screen
// until a Start mends it. Main thread.
class StatusReports : public QObject {
    Q_OBJECT

  public:
    // All must outlive the reports, which `parent` owns.
    StatusReports(StatusMessages& messages, SoundIndicator& indicator, GlueAll& glue,
                  NumberField& baseFreqField, QObject* parent = nullptr);
    StatusReports(const StatusReports&) = delete;
    StatusReports& operator=(const StatusReports&) = delete;

    // A line of the log, as the sink hands it over.
    void logged(const QString& line);

  private:
    bool outputErrorShown() const;
    void noteSounded();
    void tellNoteSounded();

    StatusMessages& messages_;
    SoundIndicator& indicator_;
    bool noteToTell_ = false;  // notes sounded this turn of the event loop, not yet told
    LogLineInbox inbox_;       // last, so that it goes first
};
