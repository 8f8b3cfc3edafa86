#include "app/StatusReports.h"

#include <QMetaObject>

#include "app/GlueAll.h"
#include "app/NumberField.h"
#include "app/NumberText.h"
#include "app/status/SoundIndicator.h"
#include "app/status/StatusMessages.h"
#include "platform/AudioOutput.h"

namespace {

// The first words of the audio output's and the controller's own log lines, which never
// change, each with what it tells the user.
const QLatin1String kVariableUnknown("JUSTKEYS_AUDIO names no audio back end");
const QLatin1String kLost("The audio output was lost");
const QLatin1String kAlsaDevice("The ALSA device ");
const QLatin1String kNoComponent("Failed to find default output component.");
const QLatin1String kStartFailed("In GlueAll startAll, gen startGen returned NO.");
const QLatin1String kSettingsNotStored("Settings could not be stored in ");
const QLatin1String kNextStart("The audio settings apply from the next Start");
// A save, the autosave or the tuning export that failed, the old file kept.
const QLatin1String kNotSaved("Cannot save \"");
const QLatin1String kNotWritten("Cannot write \"");
// Keys the MIDI output or the .syx leaves out, their pitch beyond what MIDI Tuning says.
const QLatin1String kLeftOut(": MIDI Tuning can say only ");

constexpr MessageKind kOutputErrors[] = {
    MessageKind::OutputUnavailable, MessageKind::AudioVariableUnknown, MessageKind::ServerLost};

// "The ALSA device "x" cannot be opened: reason." as the end of "No sound output: ...".
QString asReason(QString line) {
    if (line.endsWith(u'.')) {
        line.chop(1);
    }
    if (!line.isEmpty()) {
        line[0] = line[0].toLower();
    }
    return line;
}

}  // namespace

StatusReports::StatusReports(StatusMessages& messages, SoundIndicator& indicator, GlueAll& glue,
                             NumberField& baseFreqField, QObject* parent)
    : QObject(parent),
      messages_(messages),
      indicator_(indicator),
      inbox_([this](const QStringList& lines) {
          for (const QString& line : lines) {
              logged(line);
          }
      }) {
    indicator_.setRunning(false);
    // Start comes first: until then, say so.
    messages_.raise(MessageKind::SoundOff);
    connect(&glue, &GlueAll::outputStarted, this, [this] {
        indicator_.setRunning(true);
        messages_.happened(StatusEvent::OutputStarted);
    });
    connect(&glue, &GlueAll::outputStopped, this, [this] {
        indicator_.setRunning(false);
        messages_.raise(MessageKind::SoundOff);
    });
    connect(&glue, &GlueAll::noteSounded, this, &StatusReports::noteSounded);
    connect(&glue, &GlueAll::keyAboveCutoff, this, [this](double freq) {
        tellNoteSounded();  // an earlier note clears the old message, never this one
        messages_.raise(MessageKind::KeyAboveCutoff, {numberText::fromDouble(freq)});
    });
    connect(
        &glue, &GlueAll::exponentZeroed, this, [this](int32_t row, int32_t prime, int32_t typed) {
            messages_.raise(MessageKind::ExponentZeroed,
                            {QString::number(typed), QString::number(row), QString::number(prime)});
        });
    connect(&glue, &GlueAll::exponentAccepted, this,
            [this] { messages_.happened(StatusEvent::ExponentAccepted); });
    connect(&baseFreqField, &NumberField::refused, this,
            [this](const QString& typed, const QString& kept) {
                messages_.raise(MessageKind::BaseFreqRefused, {typed, kept});
            });
    connect(&baseFreqField, &NumberField::valueEntered, this,
            [this] { messages_.happened(StatusEvent::BaseFreqAccepted); });
}

// A burst of notes tells the messages once per turn of the event loop.
void StatusReports::noteSounded() {
    if (!noteToTell_) {
        noteToTell_ = true;
        QMetaObject::invokeMethod(this, &StatusReports::tellNoteSounded, Qt::QueuedConnection);
    }
}

void StatusReports::tellNoteSounded() {
    if (noteToTell_) {
        noteToTell_ = false;
        messages_.happened(StatusEvent::KeySounded);
    }
}

bool StatusReports::outputErrorShown() const {
    for (MessageKind kind : kOutputErrors) {
        if (messages_.has(kind)) {
            return true;
        }
    }
    return false;
}

void StatusReports::logged(const QString& line) {
    if (line.startsWith(kVariableUnknown)) {
        messages_.raise(MessageKind::AudioVariableUnknown,
                        {qEnvironmentVariable("JUSTKEYS_AUDIO")});
    } else if (line.startsWith(kLost)) {
        indicator_.setRunning(false);
        messages_.raise(MessageKind::ServerLost);
    } else if (line.startsWith(kAlsaDevice)) {
        messages_.raise(MessageKind::OutputUnavailable, {asReason(line)});
    } else if (line == kNoComponent && !outputErrorShown()) {
        // The back ends asked, each with why it gave no output.
        const QString refused = QString::fromStdString(platform::whyNoDefaultOutput());
        messages_.raise(MessageKind::OutputUnavailable,
                        {refused.isEmpty() ? tr("no sound server or device answered") : refused});
    } else if (line == kStartFailed && !outputErrorShown()) {
        messages_.raise(MessageKind::OutputUnavailable, {tr("the output did not start")});
    } else if (line.startsWith(kNextStart)) {
        messages_.raise(MessageKind::AudioSettingsNextStart);
    } else if (line.startsWith(kNotSaved) || line.startsWith(kNotWritten)) {
        messages_.raise(MessageKind::FileNotWritten, {line});
    } else if (line.contains(kLeftOut)) {
        messages_.raise(MessageKind::KeysLeftOut, {line});
    } else if (line.startsWith(kSettingsNotStored)) {
        const QString rest = line.mid(kSettingsNotStored.size());
        messages_.raise(MessageKind::SettingsNotStored, {rest.left(rest.lastIndexOf(u';'))});
    }
}
