/*
 * Sorts each batch the inbox delivers by whether the panel is visible: a visible panel appends it
 * to the text at once, a hidden one queues it. Showing the panel or calling lines() empties that
 * queue into the text, so older lines stand before newer ones.
 */
#include "app/status/MessagesPanel.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Old lines go first once a session has logged this many, so a long session stays light.
constexpr int kMostLines = 5000;

}  // namespace

MessagesPanel::MessagesPanel(QWidget* parent)
    : QDialog(parent),
      lines_(new QPlainTextEdit(this)),
      inbox_([this](const QStringList& lines) { take(lines); }) {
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
}

QPlainTextEdit* MessagesPanel::lines() {
    appendWaiting();
    return lines_;
}

void MessagesPanel::showEvent(QShowEvent* event) {
    appendWaiting();
    QDialog::showEvent(event);
}

void MessagesPanel::take(const QStringList& lines) {
    if (isVisible()) {
        lines_->appendPlainText(lines.join(u'\n'));
        return;
    }
    for (const QString& line : lines) {
        waiting_.push_back(line);
    }
    // The text keeps no more lines than this anyway: with 5000 waiting and 3 more coming, the 3
    // oldest go.
    while (waiting_.size() > static_cast<std::size_t>(kMostLines)) {
        waiting_.pop_front();
    }
}

void MessagesPanel::appendWaiting() {
    // Appending an empty string would still add a blank line to the text.
    if (waiting_.empty()) {
        return;
    }
    QStringList all(waiting_.begin(), waiting_.end());
    waiting_.clear();
    lines_->appendPlainText(all.join(u'\n'));
}
