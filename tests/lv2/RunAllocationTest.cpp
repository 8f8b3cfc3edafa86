/*
 * Saves a session to a temporary directory, has the plugin load it, then runs four blocks with the
 * malloc counter armed and expects their total to be zero. Messages are queued before the counter
 * is armed, as building their vectors allocates.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "lv2/PluginPorts.h"
#include "session/SessionFile.h"
#include "tests/lv2/LilvHost.h"
#include "tests/support/MallocCounter.h"

namespace {

constexpr uint32_t kBlock = 256;

// The plugin's run() allocates nothing, whatever the map: chords solved at their frames, the
// pedal, pitch bend, the nearest-key table rebuilt, a change of map, all sound off, and the
// answer to a patch:Get.
TEST(RunAllocationTest, RunAllocatesNothing) {
    char pattern[] = "/tmp/justkeys-lv2-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = dir + "/tuning.justkeys";
    QString error;
    ASSERT_TRUE(session::saveSession(session::Session{}, QString::fromStdString(file), error))
        << error.toStdString();
    LilvHost host;
    ASSERT_TRUE(host.load(JUSTKEYS_LV2_PATH, lv2plugin::kPluginUri, 48000.0)) << host.failure();
    host.setPath(lv2plugin::kSessionParameterUri, file);
    // The worker reads the file after the first block and the second tells its path, so the
    // loading stays out of the count.
    host.runBlock(kBlock);
    host.runBlock(kBlock);

    int64_t allocations = 0;
    auto counted = [&host, &allocations] {
        test_support::armMallocCount();
        host.runBlock(kBlock);
        allocations += test_support::disarmMallocCount();
    };
    host.set("keyboard_map", 2.0f);
    host.midi(0, {0x90, 60, 100});
    host.midi(37, {0x90, 64, 100});
    host.midi(200, {0x90, 67, 100});
    counted();
    host.midi(10, {0xB0, 64, 127});
    // The key is released while the pedal is down, so its end is left to the pedal's release at
    // frame 50.
    host.midi(20, {0x80, 64, 0});
    host.midi(30, {0xE0, 0x7F, 0x7F});
    host.midi(40, {0x90, 70, 90});
    host.midi(50, {0xB0, 64, 0});
    counted();
    host.set("keyboard_map", 1.0f);
    host.set("nearest_tolerance", 20.0f);
    host.midi(0, {0x90, 64, 100});
    host.midi(100, {0xB0, 120, 0});
    counted();
    host.get(nullptr);
    counted();
    EXPECT_EQ(allocations, 0);
    // The answer must still be in the last block's output: this shows that the counted block did
    // answer the patch:Get.
    EXPECT_EQ(host.pathsSet(lv2plugin::kSessionParameterUri), std::vector<std::string>{file});
    std::filesystem::remove_all(dir);
}

}  // namespace
