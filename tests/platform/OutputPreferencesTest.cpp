/*
 * Checks which audio back end is chosen and how long its slices are. The JUSTKEYS_AUDIO variable
 * goes before the stored choice, and the null output holds a stored slice length to a range. An
 * output is taken through its life in order: find, open, set the render callback, initialize,
 * start, stop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/AudioOutput.h"
#include "tests/platform/SilentOutput.h"

namespace {

using platform::AudioBackEnd;

class OutputPreferencesTest : public ::testing::Test {
  protected:
    // The environment belongs to the process, so a value left behind would reach later tests.
    // TearDown runs after a failed assertion too.
    void TearDown() override { unsetenv("JUSTKEYS_AUDIO"); }
};

TEST_F(OutputPreferencesTest, TheEnvironmentWinsOverTheStoredBackEnd) {
    struct Case {
        const char* environment;  // nullptr: unset
        std::optional<AudioBackEnd> stored;
        AudioBackEnd found;
    };
    // With jack stored, null can come only from the variable; with the variable unset, the stored
    // value decides.
    const Case cases[] = {
        {nullptr, AudioBackEnd::null, AudioBackEnd::null},
        {"null", AudioBackEnd::jack, AudioBackEnd::null},
        {"null", std::nullopt, AudioBackEnd::null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment != nullptr ? c.environment : "(unset)");
        if (c.environment != nullptr) {
            setenv("JUSTKEYS_AUDIO", c.environment, 1);
        } else {
            unsetenv("JUSTKEYS_AUDIO");
        }
        const auto component = platform::findDefaultOutput(kDefaultOutput, {c.stored, "", 256});
        ASSERT_TRUE(component.has_value());
        EXPECT_EQ(component->backEnd, c.found);
    }
}

TEST_F(OutputPreferencesTest, SliceLengthOfTheNullOutputWithinItsBounds) {
    struct Case {
        uint32_t stored;
        uint32_t used;
    };
    // The range is 64 to 1024 with both ends included, tried on either side of each: 63 is raised
    // to 64, 1025 lowered to 1024.
    const Case cases[] = {{0, 64}, {63, 64}, {64, 64}, {128, 128}, {1024, 1024}, {1025, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new handle for each case, so that no slice length carries over from the one before.
        platform::AudioOutputHandle output;
        ASSERT_EQ(platform::openOutput(platform::findDefaultOutput(
                                           kDefaultOutput, {AudioBackEnd::null, "", c.stored}),
                                       output),
                  0);
        ASSERT_EQ(platform::setRenderCallback(output.get(), {silence, nullptr}), 0);
        ASSERT_EQ(platform::initializeOutput(output.get()), 0);
        // The length is settled once the output is initialized, and starting it must not change
        // it.
        EXPECT_EQ(platform::outputStatus(output.get()).sliceFrames, c.used);
        ASSERT_EQ(platform::startOutput(output.get()), 0);
        EXPECT_EQ(platform::outputStatus(output.get()).sliceFrames, c.used);
        EXPECT_EQ(platform::stopOutput(output.get()), 0);
        EXPECT_EQ(platform::outputStatus(output.get()).underruns, 0U);
        EXPECT_EQ(platform::outputStatus(output.get()).backEnd, AudioBackEnd::null);
    }
    // The status may be asked without an output: it then has no underruns and no back end.
    EXPECT_EQ(platform::outputStatus(nullptr).underruns, 0U);
    EXPECT_EQ(platform::outputStatus(nullptr).backEnd, std::nullopt);
}

// A slice length set while an output exists takes effect at its next start.
TEST_F(OutputPreferencesTest, ANewSliceLengthIsTakenUpAtTheNextStart) {
    platform::AudioOutputHandle output;
    ASSERT_EQ(
        platform::openOutput(
            platform::findDefaultOutput(kDefaultOutput, {AudioBackEnd::null, "", 256}), output),
        0);
    ASSERT_EQ(platform::setRenderCallback(output.get(), {silence, nullptr}), 0);
    ASSERT_EQ(platform::initializeOutput(output.get()), 0);
    // Set after initializing with 256 and before the start, so a slice length of 512 afterwards
    // shows that the start took up the new value.
    ASSERT_EQ(platform::preferSliceFrames(output.get(), 512), 0);
    ASSERT_EQ(platform::startOutput(output.get()), 0);
    EXPECT_EQ(platform::outputStatus(output.get()).sliceFrames, 512U);
    EXPECT_EQ(platform::stopOutput(output.get()), 0);
}

}  // namespace
