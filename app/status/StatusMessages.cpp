/*
 * Keeps the messages now standing, at most one of each kind, and picks the one to show. A constant
 * table gives each kind its severity, its text and the events that clear it; raise() fills in the
 * text, while happened(), dismissShown() and clear() take messages away. The changed signal comes
 * after the list is updated, so a listener can read the new state straight from shown().
 */
#include "app/status/StatusMessages.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t bit(StatusEvent event) {
    return static_cast<uint32_t>(event);
}

constexpr uint32_t kOutputStarts = bit(StatusEvent::OutputStarted);

// Rows must stand in the order of MessageKind, since infoOf() uses the kind's value as the index.
// A clearedBy of 0 means that no event clears the kind.
constexpr std::array<MessageKindInfo, 13> kKinds = {{
    {MessageKind::SoundOff, Severity::Hint, "Sound is off: press Start (F5)", kOutputStarts},
    {MessageKind::OutputUnavailable, Severity::Error, "No sound output: %1", kOutputStarts},
    {MessageKind::AudioVariableUnknown, Severity::Error,
     "No sound output: JUSTKEYS_AUDIO names \u201c%1\u201d, not jack, pulse, alsa or null",
     kOutputStarts},
    {MessageKind::ServerLost, Severity::Error,
     "The sound server went away: press Stop, then Start when it is back", kOutputStarts},
    {MessageKind::AudioSettingsNextStart, Severity::Notice,
     "The audio settings apply from the next Start: press Stop, then Start", kOutputStarts},
    {MessageKind::KeyAboveCutoff, Severity::Notice,
     "Not played: %1 Hz is above the 15000 Hz cutoff", bit(StatusEvent::KeySounded)},
    {MessageKind::ExponentZeroed, Severity::Notice,
     "Exponent %1 is beyond \u00b198: row %2's power of %3 set to 0",
     bit(StatusEvent::ExponentAccepted)},
    {MessageKind::BaseFreqRefused, Severity::Notice,
     "Base frequency kept at %2 Hz: \u201c%1\u201d is not a number it can be",
     bit(StatusEvent::BaseFreqAccepted)},
    {MessageKind::NumberRefused, Severity::Notice, "Not a number: \u201c%1\u201d; %2 kept",
     bit(StatusEvent::NumberAccepted)},
    {MessageKind::SettingsNotStored, Severity::Error,
     "Settings could not be stored in %1: changes last until the program ends", 0},
    {MessageKind::FileNotWritten, Severity::Error, "%1; the file on disk is as it was", 0},
    {MessageKind::KeysLeftOut, Severity::Notice, "%1", 0},
    {MessageKind::MidiLearn, Severity::Notice, "%1", 0},
}};

// %1 ... %9 replaced in one pass, so that an argument the user typed ("%2") stays as it is.
QString substitute(const QString& format, const QStringList& args) {
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size() && format[i + 1] >= u'1' && format[i + 1] <= u'9') {
            // The digit's distance from '1' is the index, so %2 takes args[1]; a placeholder
            // without an argument becomes empty text.
            const qsizetype index = format[i + 1].unicode() - u'1';
            text += index < args.size() ? args[index] : QString();
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

std::span<const MessageKindInfo> messageKinds() {
    return kKinds;
}

const MessageKindInfo& infoOf(MessageKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

StatusMessages::StatusMessages(QObject* parent) : QObject(parent) {}

void StatusMessages::raise(MessageKind kind, const QStringList& args) {
    const QString text = substitute(QString::fromUtf8(infoOf(kind).text), args);
    // Erasing and then appending, rather than changing in place, makes a repeated message the
    // newest of its severity.
    std::erase_if(messages_, [kind](const Message& message) { return message.kind == kind; });
    messages_.push_back({kind, text});
    emit changed();
}

void StatusMessages::happened(StatusEvent event) {
    const auto removed = std::erase_if(messages_, [event](const Message& message) {
        // KeySounded is bit 2: a kind with clearedBy 2 gives 2 & 2 = 2 and goes, one with 1 gives
        // 0 and stays.
        return (infoOf(message.kind).clearedBy & bit(event)) != 0;
    });
    if (removed > 0) {
        emit changed();
    }
}

void StatusMessages::dismissShown() {
    if (const Message* message = shown()) {
        // The kind is passed by value, as the erasure leaves the message pointer dangling.
        clear(message->kind);
    }
}

void StatusMessages::clear(MessageKind kind) {
    if (std::erase_if(messages_, [kind](const Message& m) { return m.kind == kind; }) > 0) {
        emit changed();
    }
}

bool StatusMessages::has(MessageKind kind) const {
    return std::any_of(messages_.begin(), messages_.end(),
                       [kind](const Message& message) { return message.kind == kind; });
}

// Null when no message stands. For an error, a notice and a second error, in that order, best is
// the first error, stays so past the notice, and ends as the second error. The pointer leads into
// the vector, so it holds only until the messages next change.
const StatusMessages::Message* StatusMessages::shown() const {
    const Message* best = nullptr;
    for (const Message& message : messages_) {
        // Newer messages come later, so >= lets the newest of a severity win.
        if (best == nullptr || infoOf(message.kind).severity >= infoOf(best->kind).severity) {
            best = &message;
        }
    }
    return best;
}

QString StatusMessages::shownText() const {
    const Message* message = shown();
    return message != nullptr ? message->text : QString();
}
