#include "app/InstrumentWindow.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QShortcut>
#include <QStatusBar>

#include "platform/Log.h"

InstrumentWindow::InstrumentWindow(QWidget* parent) : QMainWindow(parent) {
    ui_.setupUi(this);
    addShortcuts();

    logLineLabel_ = new QLabel(this);
    logLineLabel_->setObjectName(QStringLiteral("logLineLabel"));
    logLineLabel_->setAccessibleName(QStringLiteral("Latest message"));
    logLineLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui_.statusBar->addWidget(logLineLabel_, 1);

    // Sinks run in the logging thread under the log's lock: hand the line to the GUI thread.
    QLabel* const label = logLineLabel_;
    logSink_ = platform::addLogSink([label](const std::string& line) {
        QMetaObject::invokeMethod(
            label, [label, text = QString::fromStdString(line)] { label->setText(text); },
            Qt::QueuedConnection);
    });
}

InstrumentWindow::~InstrumentWindow() {
    // Removed before the label goes, so no sink call can still be using it.
    platform::removeLogSink(logSink_);
}

void InstrumentWindow::addShortcuts() {
    ui_.startAll->setShortcut(QKeySequence(Qt::Key_F5));
    ui_.stopAll->setShortcut(QKeySequence(Qt::Key_F6));
    ui_.reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}
