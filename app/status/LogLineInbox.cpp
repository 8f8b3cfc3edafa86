#include "app/status/LogLineInbox.h"

#include <QMetaObject>

#include <utility>

#include "platform/Log.h"

LogLineInbox::LogLineInbox(Take take, QObject* parent) : QObject(parent), take_(std::move(take)) {
    // The sink runs in the logging thread under the log's lock.
    sink_ = platform::addLogSink([this](const std::string& line) {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(line);
        if (!posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(this, &LogLineInbox::deliver, Qt::QueuedConnection);
        }
    });
}

LogLineInbox::~LogLineInbox() {
    // Removed first, so that no sink call can still be using the lines.
    platform::removeLogSink(sink_);
}

void LogLineInbox::deliver() {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        lines.swap(waiting_);
        posted_ = false;
    }
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) {
        texts.push_back(QString::fromStdString(line));
    }
    take_(texts);
}
