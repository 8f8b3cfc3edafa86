/*
 * Checks the four texts a state gives for one row: quotient, simple ratio, composite ratio and
 * prime powers. The quotient text follows the cascade flag, taken from the composite ratio when it
 * is on and from the row's own ratio when off; the other three ignore the flag. Fractions and
 * quotients are printed as last computed, the powers as they stand now. A row outside 1 to 4
 * answers ERROR and logs one line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/State.h"
#include "tests/support/LogCapture.h"

namespace {

using Lines = std::vector<std::string>;

struct Readouts {
    std::string quotient, simpRatio, compRatio, primePowers;
    bool operator==(const Readouts&) const = default;
};

// Lets gtest print the four texts when a comparison fails, in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Readouts& r) {
    return out << '"' << r.quotient << "\" \"" << r.simpRatio << "\" \"" << r.compRatio << "\" \""
               << r.primePowers << '"';
}

Readouts readoutsOf(const State& state, int32_t row) {
    return {state.quotientInRow(row), state.simpRatioInRow(row), state.compRatioInRow(row),
            state.primePowersInRow(row)};
}

TEST(Readouts, TypicalTexts) {
    struct Case {
        const char* name;
        std::function<void(State&)> prepare;
        int32_t row;
        Readouts expected;
    };
    // Quotients print with six decimals, so 2^-31, about 4.7e-10, reads 0.000000 while its
    // fraction reads 1 / 0. A side past 32 bits reads 0 in the ratio texts.
    const Case cases[] = {
        {"fresh row 1", [](State&) {}, 1, {"1.000000", "1 / 1", "1 / 1", "2^0 3^0 5^0 7^0"}},
        {"fresh row 4 in cascade mode",
         [](State& s) { s.setCascade(true); },
         4,
         {"1.000000", "1 / 1", "1 / 1", "2^0 3^0 5^0 7^0"}},
        {"row 1 at 3 / 2",
         [](State& s) {
             s.row1().simp().setx2(-1);
             s.row1().simp().setx3(1);
             // The exponents were set directly, so this call is what brings the fraction to 3 / 2.
             s.cascadeFromRow(1);
         },
         1,
         {"1.500000", "3 / 2", "3 / 2", "2^-1 3^1 5^0 7^0"}},
        {"row 2 at 3 / 2 under 2 / 1, cascade on",
         [](State& s) {
             s.setPrimePowerInRow(2, 2, -1);
             s.setPrimePowerInRow(2, 3, 1);
             // Set after row 2, yet it reaches row 2's composite, since setting an exponent
             // cascades downwards: 2 / 1 times 3 / 2 is 3 / 1.
             s.setPrimePowerInRow(1, 2, 1);
             s.setCascade(true);
         },
         2,
         {"3.000000", "3 / 2", "3 / 1", "2^-1 3^1 5^0 7^0"}},
        {"row 2 at 3 / 2 under 2 / 1, cascade off",
         [](State& s) {
             s.setPrimePowerInRow(2, 2, -1);
             s.setPrimePowerInRow(2, 3, 1);
             s.setPrimePowerInRow(1, 2, 1);
         },
         2,
         {"1.500000", "3 / 2", "3 / 1", "2^-1 3^1 5^0 7^0"}},
        {"row 1 at 2^30",
         [](State& s) { s.setPrimePowerInRow(1, 2, 30); },
         1,
         {"1073741824.000000", "1073741824 / 1", "1073741824 / 1", "2^30 3^0 5^0 7^0"}},
        {"row 1 at 2^31, past 32 bits",
         [](State& s) { s.setPrimePowerInRow(1, 2, 31); },
         1,
         {"2147483648.000000", "0 / 1", "0 / 1", "2^31 3^0 5^0 7^0"}},
        {"row 1 at 2^-31, past 32 bits",
         [](State& s) { s.setPrimePowerInRow(1, 2, -31); },
         1,
         {"0.000000", "1 / 0", "1 / 0", "2^-31 3^0 5^0 7^0"}},
        {"row 4 composite 7^392, past the double range",
         [](State& s) {
             for (int32_t row = 1; row <= 4; ++row) {
                 // Four rows of 98 sum to 7^392 in row 4's composite, about 10^331 and past the
                 // largest double, near 1.8 * 10^308.
                 s.setPrimePowerInRow(row, 7, 98);
             }
             s.setCascade(true);
         },
         4,
         {"inf", "0 / 1", "0 / 1", "2^0 3^0 5^0 7^98"}},
        {"exponent set without compute: the fraction stays",
         [](State& s) {
             s.setPrimePowerInRow(3, 5, 1);
             // Changes only the power text, to 5^-2; the fraction stays at the 5 / 1 that the line
             // above computed.
             s.row3().simp().setx5(-2);
         },
         3,
         {"5.000000", "5 / 1", "5 / 1", "2^0 3^0 5^-2 7^0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = State::mint();
        c.prepare(*state);
        // Starts after prepare, so only the readouts are held to silence.
        LogCapture capture;
        EXPECT_EQ(readoutsOf(*state, c.row), c.expected);
        EXPECT_TRUE(capture.lines().empty());
    }
}

TEST(Readouts, ImproperRowLogsItsLineAndAnswersError) {
    using Readout = std::string (State::*)(int32_t) const;
    struct Case {
        Readout readout;
        const char* line;
    };
    const Case cases[] = {
        {&State::quotientInRow, "State quotientInRow: encountered an improper row number."},
        {&State::simpRatioInRow, "State simpRatioInRow: encountered an improper row numer."},
        {&State::compRatioInRow, "State compRatioInRow: encountered an improper row numer."},
        {&State::primePowersInRow, "State primePowersInRow: encountered an improper row numer."},
    };
    auto state = State::mint();
    for (const Case& c : cases) {
        for (int32_t row : {0, 5, -1}) {
            SCOPED_TRACE(testing::Message() << c.line << " row " << row);
            // A fresh capture per call, because the captured lines are compared with exactly one
            // expected entry.
            LogCapture capture;
            EXPECT_EQ((state.get()->*c.readout)(row), "ERROR");
            EXPECT_EQ(capture.lines(), Lines{c.line});
        }
    }
}

}  // namespace
