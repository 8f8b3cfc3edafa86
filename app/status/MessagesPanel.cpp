#include "app/status/MessagesPanel.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/Log.h"

namespace {

// Old lines go first once a session has logged this many, so a long session stays light.
constexpr int kMostLines = 5000;

}  // namespace

MessagesPanel::MessagesPanel(QWidget* parent) : QDialog(parent), lines_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("messagesPanel"));
    setWindowTitle(tr("Messages"));
    lines_->setObjectName(QStringLiteral("messageLines"));
    lines_->setAccessibleName(QStringLiteral("Log lines"));
    lines_->setReadOnly(true);
    lines_->setMaximumBlockCount(kMostLines);
    lines_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lines_);
    resize(640, 320);

    // The sink runs under the log's lock in the logging thread: hand the line over.
    logSink_ = platform::addLogSink([this](const std::string& line) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(line)] { take(text); },
            Qt::QueuedConnection);
    });
}

MessagesPanel::~MessagesPanel() {
    // Removed before the text goes, so no sink call can still be using it.
    platform::removeLogSink(logSink_);
}

QPlainTextEdit* MessagesPanel::lines() {
    appendWaiting();
    return lines_;
}

void MessagesPanel::showEvent(QShowEvent* event) {
    appendWaiting();
    QDialog::showEvent(event);
}

void MessagesPanel::take(const QString& line) {
    if (isVisible()) {
        lines_->appendPlainText(line);
        return;
    }
    waiting_.push_back(line);
    if (waiting_.size() > static_cast<std::size_t>(kMostLines)) {
        waiting_.pop_front();
    }
}

void MessagesPanel::appendWaiting() {
    if (waiting_.empty()) {
        return;
    }
    QStringList all(waiting_.begin(), waiting_.end());
    waiting_.clear();
    lines_->appendPlainText(all.join(u'\n'));
}
