#include "app/InstrumentControllers.h"

#include <QDockWidget>
#include <QMainWindow>

#include "app/MidiSourceBox.h"
#include "app/RecordingTap.h"
#include "ui_InstrumentWindow.h"

InstrumentControllers::InstrumentControllers(Ui::InstrumentWindow& outlets)
    : glue_(outlets),
      midi_(*outlets.midiSourceChooser, *outlets.midiFirstNote),
      audioOutput_(
          {*outlets.audioBackEndChooser, *outlets.audioDeviceField, *outlets.sliceFramesSetting,
           *outlets.sliceFramesTextField, *outlets.underrunsTextField},
          glue::gen),
      midiOutput_(
          [](int row, int tag) { return glue::db ? glue::db->keyFreqInRow(row, tag) : 0.0; },
          *outlets.midiFirstNote),
      record_([] { return glue::gen ? static_cast<int>(glue::gen->outputStatus().sampleRate) : 0; },
              [](record::Recorder* recorder) {
                  return glue::gen && tapRecording(*glue::gen, recorder);
              }) {
    QObject::connect(&midi_, &MidiPanel::keyPlayed, &glue_, &GlueAll::playKey);
    QObject::connect(&glue_, &GlueAll::aboutToUseOutput, &audioOutput_,
                     &AudioOutputPanel::handOverPreferences);
    QObject::connect(&glue_, &GlueAll::outputStarted, &audioOutput_,
                     &AudioOutputPanel::outputStarted);
    QObject::connect(&glue_, &GlueAll::outputStopped, &audioOutput_,
                     &AudioOutputPanel::outputStopped);
    QObject::connect(&glue_, &GlueAll::keyPlayed, &midiOutput_,
                     [this](int row, int tag, double) { midiOutput_.keyPlayed(row, tag); });
    QObject::connect(&glue_, &GlueAll::keyboardChanged, &midiOutput_,
                     &MidiOutputPanel::keyboardChanged);
    addDock(outlets, QStringLiteral("MIDI output"), midiOutput_.widget());
    addDock(outlets, QStringLiteral("Record"), record_.widget());
}

void InstrumentControllers::addDock(Ui::InstrumentWindow& outlets, const QString& title,
                                    QWidget* panel) {
    // Beside the form rather than in it, so that the form's layout stays its own.
    auto* const window = qobject_cast<QMainWindow*>(outlets.centralWidget->window());
    if (window == nullptr) {
        return;
    }
    auto* const dock = new QDockWidget(title, window);
    dock->setObjectName(title + QStringLiteral(" dock"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(panel);
    window->addDockWidget(Qt::RightDockWidgetArea, dock);
}

void InstrumentControllers::startUp() {
    glue_.awakeFromNib();
    audioOutput_.showOutputStatus();
}

void InstrumentControllers::useSettings(SettingsStore& settings) {
    midi_.useSettings(settings);
    audioOutput_.useSettings(settings);
    midiOutput_.useSettings(settings);
}
