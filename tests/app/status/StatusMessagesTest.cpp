/*
 * Tests the message store by itself, without widgets. The table kCases holds, for each kind, the
 * arguments, the exact words and the event that removes it, and the first test plays every row on
 * a fresh StatusMessages. The later tests put several messages or unusual arguments into one store
 * and check dismissal, the order of showing, the text and the changed signal. Messages enter
 * through raise and leave through happened, clear or dismissShown.
 */
#include "app/status/StatusMessages.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

namespace {

// Listed by hand: a new event is tried against the messages only once it is added here.
constexpr StatusEvent kEvents[] = {StatusEvent::OutputStarted, StatusEvent::KeySounded,
                                   StatusEvent::ExponentAccepted, StatusEvent::BaseFreqAccepted,
                                   StatusEvent::NumberAccepted};

// One row of the table. The arguments come in the message's own order, which can differ from the
// order in the text: BaseFreqRefused takes the refused "1e400" first and the kept "22" second, but
// its words show 22 first.
struct Case {
    MessageKind kind;
    QStringList args;                     // what the window passes when it raises the message
    const char* shown;                    // the words the user reads
    std::optional<StatusEvent> mendedBy;  // none: it stays until it is dismissed
};

// What brings each message (the kind and its arguments), its words, and what takes it away.
const Case kCases[] = {
    {MessageKind::SoundOff, {}, "Sound is off: press Start (F5)", StatusEvent::OutputStarted},
    {MessageKind::OutputUnavailable,
     {"no JACK server is running"},
     "No sound output: no JACK server is running",
     StatusEvent::OutputStarted},
    {MessageKind::AudioVariableUnknown,
     {"jak"},
     "No sound output: JUSTKEYS_AUDIO names \u201cjak\u201d, not jack, pulse, alsa or null",
     StatusEvent::OutputStarted},
    {MessageKind::ServerLost,
     {},
     "The sound server went away: press Stop, then Start when it is back",
     StatusEvent::OutputStarted},
    {MessageKind::AudioSettingsNextStart,
     {},
     "The audio settings apply from the next Start: press Stop, then Start",
     StatusEvent::OutputStarted},
    {MessageKind::KeyAboveCutoff,
     {"16500"},
     "Not played: 16500 Hz is above the 15000 Hz cutoff",
     StatusEvent::KeySounded},
    {MessageKind::ExponentZeroed,
     {"120", "2", "3"},
     "Exponent 120 is beyond \u00b198: row 2's power of 3 set to 0",
     StatusEvent::ExponentAccepted},
    {MessageKind::BaseFreqRefused,
     {"1e400", "22"},
     "Base frequency kept at 22 Hz: \u201c1e400\u201d is not a number it can be",
     StatusEvent::BaseFreqAccepted},
    {MessageKind::NumberRefused,
     {"abc", "3"},
     "Not a number: \u201cabc\u201d; 3 kept",
     StatusEvent::NumberAccepted},
    {MessageKind::SettingsNotStored,
     {"/home/me/.config/justkeys/justkeys.conf"},
     "Settings could not be stored in /home/me/.config/justkeys/justkeys.conf: changes last "
     "until the program ends",
     std::nullopt},
    {MessageKind::FileNotWritten,
     {"Cannot save \"/home/me/mine.justkeys\": No space left on device"},
     "Cannot save \"/home/me/mine.justkeys\": No space left on device; the file on disk is as "
     "it was",
     std::nullopt},
    {MessageKind::KeysLeftOut,
     {"2 keys are left out of the MIDI output: MIDI Tuning can say only 8.1758 Hz to 13289.66 Hz"},
     "2 keys are left out of the MIDI output: MIDI Tuning can say only 8.1758 Hz to 13289.66 Hz",
     std::nullopt},
    {MessageKind::MidiLearn,
     {"Volume: MIDI controller 7 on channel 1."},
     "Volume: MIDI controller 7 on channel 1.",
     std::nullopt},
};

TEST(StatusMessages, EveryKindHasItsWordsAndWhatMendsIt) {
    // A kind added without a row makes the counts differ, which ends the test before the loop.
    ASSERT_EQ(std::size(kCases), messageKinds().size()) << "a kind without a case";
    for (const Case& c : kCases) {
        // A new store for each row, so that no message of an earlier row can be shown instead of
        // this one.
        StatusMessages messages;
        messages.raise(c.kind, c.args);
        EXPECT_EQ(messages.shownText(), QString::fromUtf8(c.shown));
        for (StatusEvent event : kEvents) {
            // An empty optional equals no event, so a row without a mending event is sent all five
            // and must outlast them.
            if (event != c.mendedBy) {
                messages.happened(event);
            }
        }
        EXPECT_TRUE(messages.has(c.kind)) << c.shown << ": taken away by something else";
        if (c.mendedBy) {
            messages.happened(*c.mendedBy);
        } else {
            messages.dismissShown();
        }
        EXPECT_FALSE(messages.has(c.kind)) << c.shown;
        EXPECT_EQ(messages.shownText(), QString());
    }
}

TEST(StatusMessages, DismissedMessageGoesAndTheNextShows) {
    StatusMessages messages;
    messages.raise(MessageKind::SoundOff);
    messages.raise(MessageKind::OutputUnavailable, {"no JACK server is running"});
    // shown() gives a null pointer when no message is left, as the end of this test checks, so it
    // may be followed only while one is raised.
    EXPECT_EQ(infoOf(messages.shown()->kind).severity, Severity::Error);
    messages.dismissShown();
    EXPECT_FALSE(messages.has(MessageKind::OutputUnavailable));
    EXPECT_EQ(messages.shownText(), QStringLiteral("Sound is off: press Start (F5)"));
    messages.dismissShown();
    messages.dismissShown();  // nothing left to dismiss
    EXPECT_EQ(messages.shown(), nullptr);
}

TEST(StatusMessages, ErrorsBeforeNoticesBeforeHintsNewestFirst) {
    StatusMessages messages;
    // Raised with the error first and the hint last, so that showing simply the newest message
    // would fail the check below.
    messages.raise(MessageKind::ServerLost);
    messages.raise(MessageKind::ExponentZeroed, {"99", "1", "5"});
    messages.raise(MessageKind::SoundOff);
    // An error stays on show while lesser messages come and go.
    EXPECT_EQ(messages.shown()->kind, MessageKind::ServerLost);
    // Of two errors the newer is shown, so this one takes over from ServerLost until that is
    // raised again.
    messages.raise(MessageKind::OutputUnavailable, {"no JACK server is running"});
    EXPECT_EQ(messages.shown()->kind, MessageKind::OutputUnavailable);
    // Raised again, a message is news again and its arguments are the new ones.
    messages.raise(MessageKind::ServerLost);
    EXPECT_EQ(messages.shown()->kind, MessageKind::ServerLost);
    // By the table above, OutputStarted takes away both errors and the SoundOff hint in one call,
    // which leaves ExponentZeroed alone.
    messages.happened(StatusEvent::OutputStarted);
    EXPECT_EQ(messages.shown()->kind, MessageKind::ExponentZeroed);
    // A kind is held once: raising it again replaces the number, the row and the prime, here 99, 1
    // and 5 by -200, 4 and 7.
    messages.raise(MessageKind::ExponentZeroed, {"-200", "4", "7"});
    EXPECT_EQ(messages.shownText(),
              QStringLiteral("Exponent -200 is beyond \u00b198: row 4's power of 7 set to 0"));
}

TEST(StatusMessages, TypedTextIsShownAsTyped) {
    StatusMessages messages;
    // The typed text looks like QString's own place markers. Filling in the arguments one after
    // the other with arg() would take the typed %1 for a place still to be filled.
    messages.raise(MessageKind::BaseFreqRefused, {"%2 %1 %", "22"});
    EXPECT_EQ(messages.shownText(),
              QStringLiteral("Base frequency kept at 22 Hz: \u201c%2 %1 %\u201d is not a number it "
                             "can be"));
}

TEST(StatusMessages, ChangedOnlyWhenSomethingChanged) {
    StatusMessages messages;
    QSignalSpy spy(&messages, &StatusMessages::changed);
    // Neither an event with nothing to mend nor clearing an absent kind may send the signal, as
    // listeners would refresh for no change.
    messages.happened(StatusEvent::OutputStarted);
    messages.clear(MessageKind::SoundOff);
    EXPECT_EQ(spy.count(), 0);
    messages.raise(MessageKind::SoundOff);
    // SoundOff is mended by OutputStarted and not by KeySounded, so the count stays at the 1 that
    // raise gave.
    messages.happened(StatusEvent::KeySounded);
    EXPECT_EQ(spy.count(), 1);
    messages.happened(StatusEvent::OutputStarted);
    EXPECT_EQ(spy.count(), 2);
}

}  // namespace
