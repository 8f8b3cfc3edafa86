#include "app/InstrumentControllers.h"

#include "app/InstrumentWindow.h"
#include "app/MidiSourceBox.h"
#include "app/status/StatusArea.h"
#include "ui_InstrumentWindow.h"

InstrumentControllers::InstrumentControllers(Ui::InstrumentWindow& outlets)
    : glue_(outlets),
      midi_(*outlets.midiSourceChooser, *outlets.midiFirstNote),
      audioOutput_(
          {*outlets.audioBackEndChooser, *outlets.audioDeviceField, *outlets.sliceFramesSetting,
           *outlets.sliceFramesTextField, *outlets.underrunsTextField},
          glue::gen),
      pitchViews_(*outlets.pitchView, *outlets.latticeView, glue_) {
    if (auto* window = qobject_cast<InstrumentWindow*>(outlets.centralWidget->window())) {
        statusReports_ = std::make_unique<StatusReports>(window->messages(),
                                                         *window->statusArea().soundIndicator(),
                                                         glue_, *outlets.baseFreqTextField);
    }
    QObject::connect(&midi_, &MidiPanel::keyPlayed, &glue_, &GlueAll::playKey);
    QObject::connect(&glue_, &GlueAll::aboutToUseOutput, &audioOutput_,
                     &AudioOutputPanel::handOverPreferences);
    QObject::connect(&glue_, &GlueAll::outputStarted, &audioOutput_,
                     &AudioOutputPanel::outputStarted);
    QObject::connect(&glue_, &GlueAll::outputStopped, &audioOutput_,
                     &AudioOutputPanel::outputStopped);
}

void InstrumentControllers::startUp() {
    glue_.awakeFromNib();
    audioOutput_.showOutputStatus();
}

void InstrumentControllers::useSettings(SettingsStore& settings) {
    midi_.useSettings(settings);
    audioOutput_.useSettings(settings);
}
