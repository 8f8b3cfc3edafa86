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
    lines_->setReadOnly(true);
    lines_->setMaximumBlockCount(kMostLines);
    lines_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lines_);
    resize(640, 320);

    // The sink runs under the log's lock in the logging thread: hand the line over.
    QPlainTextEdit* const target = lines_;
    logSink_ = platform::addLogSink([target](const std::string& line) {
        QMetaObject::invokeMethod(
            target,
            [target, text = QString::fromStdString(line)] { target->appendPlainText(text); },
            Qt::QueuedConnection);
    });
}

MessagesPanel::~MessagesPanel() {
    // Removed before the text goes, so no sink call can still be using it.
    platform::removeLogSink(logSink_);
}
