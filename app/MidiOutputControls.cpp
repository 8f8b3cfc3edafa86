/*
 * Builds the form of the MIDI out tab and keeps its destination chooser in step with the output.
 * What the user changes goes to the panel's handlers and setters, which apply it to the output and
 * then store it. The controls take their starting values from the panel's members before their
 * signals are connected, so building them applies and stores nothing.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include "app/MidiOutputPanel.h"
#include "app/MidiSourceBox.h"
#include "platform/MidiOutput.h"

// The MIDI out tab's controls, apart from what they do.
void MidiOutputPanel::buildControls() {
    widget_ = new QWidget;
    widget_->setObjectName(QStringLiteral("midiOutputPanel"));
    auto* const form = new QFormLayout(widget_);
    destinations_ = new MidiSourceBox(widget_);
    destinations_->setObjectName(QStringLiteral("midiDestinationChooser"));
    destinations_->setAccessibleName(QStringLiteral("MIDI output destination"));
    form->addRow(QStringLiteral("Destination"), destinations_);
    mode_ = new QComboBox(widget_);
    mode_->setObjectName(QStringLiteral("midiTuningModeChooser"));
    mode_->setAccessibleName(QStringLiteral("MIDI output tuning"));
    mode_->addItems(midiTuningModeTitles());
    form->addRow(QStringLiteral("Tuning"), mode_);
    bendRange_ = new QSpinBox(widget_);
    bendRange_->setObjectName(QStringLiteral("midiBendRangeField"));
    bendRange_->setAccessibleName(QStringLiteral("Pitch bend range in semitones"));
    bendRange_->setRange(facts::kBendRange.lowest, facts::kBendRange.highest);
    bendRange_->setValue(bendRangeSemitones_);
    bendRange_->setSuffix(QStringLiteral(" semitones"));
    form->addRow(QStringLiteral("Bend range"), bendRange_);
    channel10_ = new QCheckBox(QStringLiteral("Use channel 10 too"), widget_);
    channel10_->setObjectName(QStringLiteral("midiChannel10Box"));
    channel10_->setToolTip(QStringLiteral(
        "Pitch bend per channel leaves out channel 10, which General MIDI plays as drums"));
    channel10_->setChecked(useChannel10_);
    form->addRow(QString(), channel10_);
    // Ports come and go while the panel is open, so the list is read anew each time it is about to
    // drop down.
    connect(destinations_, &MidiSourceBox::aboutToShowPopup, this,
            &MidiOutputPanel::refreshDestinations);
    // activated comes only from a choice by the user, so setting the index in code does not come
    // back here. valueChanged and toggled below also answer to code, which is why the panel's
    // setters block them.
    connect(destinations_, &QComboBox::activated, this, &MidiOutputPanel::destinationChosen);
    connect(mode_, &QComboBox::activated, this, &MidiOutputPanel::modeChosen);
    connect(bendRange_, &QSpinBox::valueChanged, this, [this](int semitones) {
        setBendRange(semitones);
        store();
    });
    connect(channel10_, &QCheckBox::toggled, this, [this](bool use) {
        setUseChannel10(use);
        store();
    });
}

void MidiOutputPanel::refreshDestinations() {
    const QSignalBlocker blocker(destinations_);
    destinations_->clear();
    destinations_->addItem(QStringLiteral("none"));
    if (!output_) {
        return;
    }
    for (const std::string& port : output_->destinationPorts()) {
        destinations_->addItem(QString::fromStdString(port));
    }
    const QString connected = QString::fromStdString(output_->connectedPort());
    // findText gives -1 for a port that is not listed, which falls back to entry 0, "none".
    const int index = connected.isEmpty() ? 0 : destinations_->findText(connected);
    destinations_->setCurrentIndex(index < 0 ? 0 : index);
}
