/*
 * Lays out the status widgets in one row and keeps them in step with the StatusMessages it is
 * given. A click on dismiss changes only that object, whose changed signal then leads back to
 * show(), so the label moves on to the next message by itself. Opening the log is left to whoever
 * listens to messagesPanelWanted.
 */
#include "app/status/StatusArea.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "app/status/ElidedLabel.h"
#include "app/status/SoundIndicator.h"
#include "app/status/StatusMessages.h"

StatusArea::StatusArea(StatusMessages& messages, QWidget* parent)
    : QWidget(parent),
      indicator_(new SoundIndicator(this)),
      label_(new ElidedLabel(this)),
      dismiss_(new QToolButton(this)),
      openLog_(new QToolButton(this)) {
    setObjectName(QStringLiteral("statusArea"));
    label_->setObjectName(QStringLiteral("statusMessage"));
    label_->setAccessibleName(QStringLiteral("Status message"));
    dismiss_->setObjectName(QStringLiteral("dismissMessage"));
    dismiss_->setText(QStringLiteral("\u00d7"));
    dismiss_->setToolTip(tr("Dismiss this message"));
    dismiss_->setAccessibleName(tr("Dismiss this message"));  // rather than "times"
    dismiss_->setAutoRaise(true);
    openLog_->setObjectName(QStringLiteral("showMessages"));
    openLog_->setText(tr("Messages\u2026"));
    openLog_->setToolTip(tr("Every line of the log, whole"));
    openLog_->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(indicator_);
    // The only stretch in the row, so the message takes the width that the other widgets leave.
    layout->addWidget(label_, 1);
    layout->addWidget(dismiss_);
    layout->addWidget(openLog_);

    connect(dismiss_, &QToolButton::clicked, &messages, &StatusMessages::dismissShown);
    connect(openLog_, &QToolButton::clicked, this, &StatusArea::messagesPanelWanted);
    connect(&messages, &StatusMessages::changed, this, [this, &messages] { show(messages); });
    // Messages raised before the connection sent their signal unheard, so the first state is read
    // here.
    show(messages);
}

void StatusArea::show(const StatusMessages& messages) {
    label_->setText(messages.shownText());
    // Disabled rather than hidden keeps the button's room, so the label does not move.
    dismiss_->setEnabled(messages.shown() != nullptr);
}
