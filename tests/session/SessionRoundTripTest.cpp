/*
 * Turns sessions into JSON text and back in memory, with no file involved, and checks that nothing
 * changes on the way. A table supplies chosen sessions and a generator supplies random doubles;
 * the comparison comes from the shared sample helpers, so even the sign of a zero counts. The
 * later tests pin how numbers look in the text, what a partly filled sound object reads as, and
 * the title of a preset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "session/SessionJson.h"
#include "tests/session/SessionSamples.h"

namespace {

using session::Session;
using sessiontest::expectSameSession;

// The session is made by a function, so it is built inside the test, after the trace with its name
// is set.
struct RoundTrip {
    const char* name;
    std::function<Session()> make;
};

Session withBase(double base) {
    Session s;
    s.keyboard.baseFreq = base;
    return s;
}

// The last base frequency is 3 times 2^64: a whole number, but too large for any 64-bit integer,
// so a reader or writer that passed whole numbers through one would spoil it.
const RoundTrip kRoundTrips[] = {
    {"defaults", [] { return Session(); }},
    {"every field at its extremes", [] { return sessiontest::extremeSession(); }},
    {"lowest ends",
     [] {
         // Starts from the extreme session and moves the fields that had one end there to the
         // other: the base frequency to the most negative double, the volume to its lowest, and
         // the three times from 0, longest, longest to longest, 0, 0.
         Session s = sessiontest::extremeSession();
         s.keyboard.baseFreq = -std::numeric_limits<double>::max();
         s.volume = session::kLowestVolume;
         s.sound = session::SoundSettings{session::NoteMode::Held, session::Timbre::Harmonics8,
                                          session::kLongestTimeMs, 0.0, 0.0};
         return s;
     }},
    {"presets named, unnamed and empty",
     [] {
         // Slot 5 holds a preset with an empty name while slots such as 1 hold none, and the two
         // must not be confused on reading. The name in slot 11 has a character beyond U+FFFF,
         // which QString stores as two units.
         Session s;
         s.presets[0] = session::Preset{s.keyboard, QStringLiteral("Otonal 4:5:6:7")};
         s.presets[5] = session::Preset{s.keyboard, QString()};
         s.presets[11] = session::Preset{s.keyboard, QStringLiteral("\u00A2 \U0001F3B9")};
         s.presets[11]->keyboard.stack = {440.0, 330.0};
         s.presets[11]->keyboard.rows[2] = {-3, 2, 0, 1, 7};
         return s;
     }},
    {"negative base frequency", [] { return withBase(-440.0); }},
    {"NaN base frequency", [] { return withBase(std::numeric_limits<double>::quiet_NaN()); }},
    {"infinite base frequency", [] { return withBase(-std::numeric_limits<double>::infinity()); }},
    {"huge base frequency", [] { return withBase(1.2345678901234567e308); }},
    {"negative zero base frequency", [] { return withBase(-0.0); }},
    {"smallest base frequency", [] { return withBase(std::numeric_limits<double>::denorm_min()); }},
    {"base frequency past 2^53", [] { return withBase(18446744073709551616.0 * 3.0); }},
};

TEST(SessionRoundTripTest, EveryFieldReadsBackBitForBit) {
    for (const RoundTrip& trip : kRoundTrips) {
        SCOPED_TRACE(trip.name);
        const Session written = trip.make();
        const QByteArray text = session::sessionToJson(written);
        const session::ReadResult read = session::sessionFromJson(text, QStringLiteral("s"));
        ASSERT_TRUE(read.session) << read.error.toStdString();
        // The text was written by the same version that reads it, so there is nothing to remark
        // on.
        EXPECT_TRUE(read.note.isEmpty());
        expectSameSession(written, *read.session);
        // Writing what was read gives the same text, so saving never drifts.
        EXPECT_EQ(session::sessionToJson(*read.session), text);
    }
}

TEST(SessionRoundTripTest, RandomDoublesKeepTheirBits) {
    // The fixed seed and the standard's exact definition of this generator give the same values on
    // every run, so a failure can be repeated.
    std::mt19937_64 random(20240610);
    for (int i = 0; i < 20000; ++i) {
        // Random bits, not random values, reach all exponents, from subnormals to infinities and
        // NaN. The exponent field is all ones in 1 of 2048 patterns, so about ten of the 20000 are
        // not finite.
        const uint64_t bits = random();
        double value = 0.0;
        // Copying the bytes is the defined way to view an integer's bits as a double.
        std::memcpy(&value, &bits, sizeof value);
        Session written;
        written.keyboard.baseFreq = value;
        // ldexp with -3 divides by 8, which gives the stack a second value to carry. The check
        // below compares with the written entry, as the division may round when the result is
        // subnormal.
        written.keyboard.stack = {value, std::ldexp(value, -3)};
        const session::ReadResult read =
            session::sessionFromJson(session::sessionToJson(written), QStringLiteral("s"));
        ASSERT_TRUE(read.session);
        // A failure prints the bits, because a printed decimal could be rounded and hide the
        // difference.
        ASSERT_TRUE(sessiontest::sameBits(read.session->keyboard.baseFreq, value)) << bits;
        ASSERT_TRUE(
            sessiontest::sameBits(read.session->keyboard.stack[1], written.keyboard.stack[1]));
    }
}

TEST(SessionRoundTripTest, IntegersAreWrittenAsIntegersAndSpecialDoublesAsStrings) {
    const QByteArray text = session::sessionToJson(sessiontest::extremeSession());
    EXPECT_TRUE(text.contains("\"firstPartial\": 2147483638"));
    EXPECT_TRUE(text.contains("\"x2\": -98"));
    EXPECT_TRUE(text.contains("\"version\": \"1.0\""));
    EXPECT_TRUE(text.contains("\"nan\""));
    EXPECT_TRUE(text.contains("\"-inf\""));
    EXPECT_TRUE(text.contains("\"-0\""));
    EXPECT_TRUE(text.contains("\"baseFreq\": 1.7976931348623157e+308"));
    // The rows hold the exponents 98 and -98; written as doubles with a decimal part they would
    // show up as 98.0.
    EXPECT_FALSE(text.contains("98.0"));
}

TEST(SessionRoundTripTest, SoundSettingsFieldsLeftOutKeepTheirDefaults) {
    QByteArray text = session::sessionToJson(Session());
    // A default session writes no "sound", so one is spliced in before the "volume" key with only
    // its timbre given. The other fields must then come from the defaults checked below.
    text.replace("\"volume\"", "\"sound\": {\"timbre\": \"harmonics8\"}, \"volume\"");
    const session::ReadResult read = session::sessionFromJson(text, QStringLiteral("s"));
    ASSERT_TRUE(read.session) << read.error.toStdString();
    ASSERT_TRUE(read.session->sound);
    EXPECT_EQ(read.session->sound->timbre, session::Timbre::Harmonics8);
    EXPECT_EQ(read.session->sound->noteMode, session::NoteMode::Short);
    EXPECT_EQ(read.session->sound->attackMs, 5.0);
    EXPECT_EQ(read.session->sound->releaseMs, 150.0);
    EXPECT_EQ(read.session->sound->glideMs, 30.0);
    // Defaults fill in a sound object that is there; they do not create one when the text has
    // none.
    EXPECT_FALSE(session::sessionFromJson(session::sessionToJson(Session()), QStringLiteral("s"))
                     .session->sound);
}

TEST(SessionRoundTripTest, PresetTitleIsTheNameOrPre) {
    EXPECT_EQ(session::presetTitle(session::Preset{}), QStringLiteral("PRE"));
    EXPECT_EQ(session::presetTitle(session::Preset{{}, QStringLiteral("7-limit")}),
              QStringLiteral("7-limit"));
}

}  // namespace
