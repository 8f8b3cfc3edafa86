#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The log's lines handed from whichever thread logs them to the main thread, in the order they
// were logged, each once: a line that comes while others wait for the main thread joins them,
// so that a burst of notes costs the event loop one delivery per turn, not one per line.
class LogLineInbox : public QObject {
    Q_OBJECT

  public:
    using Take = std::function<void(const QStringList& lines)>;

    // `take` runs in the main thread with the lines logged since it last ran. Main thread.
    explicit LogLineInbox(Take take, QObject* parent = nullptr);
    ~LogLineInbox() override;
    LogLineInbox(const LogLineInbox&) = delete;
    LogLineInbox& operator=(const LogLineInbox&) = delete;

  private:
    void deliver();

    Take take_;
    std::mutex mutex_;
    std::vector<std::string> waiting_;  // under mutex_
    bool posted_ = false;               // under mutex_: a delivery is on its way
    int sink_ = 0;
};
