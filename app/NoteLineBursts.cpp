#include "app/NoteLineBursts.h"

#include <QLocale>

#include "platform/Log.h"

NoteLineBursts::NoteLineBursts(int windowMilliseconds, QObject* parent) : QObject(parent) {
    window_.setSingleShot(true);
    window_.setInterval(windowMilliseconds);
    connect(&window_, &QTimer::timeout, this, &NoteLineBursts::windowEnded);
}

void NoteLineBursts::write(const std::string& line) {
    if (!window_.isActive()) {
        window_.start();
    }
    if (written_ < kFirstLines) {
        ++written_;
        platform::logLine(line);
    } else {
        ++heldBack_;
    }
}

void NoteLineBursts::windowEnded() {
    if (heldBack_ == 0) {
        written_ = 0;  // a quiet second: the next note starts a new burst
        return;
    }
    // Grouped in thousands as English writes them, as the rest of the log's words are.
    const QString count = QLocale(QLocale::English).toString(heldBack_);
    platform::logLine(QStringLiteral("… and %1 more %2")
                          .arg(count, QLatin1String(heldBack_ == 1 ? "note" : "notes"))
                          .toStdString());
    heldBack_ = 0;
    window_.start();  // the burst goes on until a second passes without a note
}
