#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lv2/PluginPorts.h"
#include "session/SessionFile.h"
#include "tests/lv2/LilvHost.h"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

// What a host asks for when it opens the plugin's UI: the file parameter's value, the path of
// the session file loaded, told on the notify port; nothing while no file is loaded.
struct GetCase {
    const char* what;
    std::vector<std::string> loaded;  // files given in turn; "missing" names none on disk
    const char* asked;                // the property asked for, null for every parameter
    std::vector<std::string> told;    // the paths the answer sets the parameter to
};

void PrintTo(const GetCase& c, std::ostream* out) {
    *out << c.what;
}

class PatchGetTest : public ::testing::TestWithParam<GetCase> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/justkeys-lv2-get-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        QString error;
        ASSERT_TRUE(session::saveSession(session::Session{},
                                         QString::fromStdString(pathOf("tuning")), error))
            << error.toStdString();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string pathOf(const std::string& name) const { return dir_ + "/" + name + ".justkeys"; }

    std::string dir_;
};

TEST_P(PatchGetTest, AnswersWithThePathLoaded) {
    const GetCase& c = GetParam();
    LilvHost host;
    ASSERT_TRUE(host.load(JUSTKEYS_LV2_PATH, lv2plugin::kPluginUri, kRate)) << host.failure();
    host.runBlock(kBlock);
    for (const std::string& name : c.loaded) {
        host.setPath(lv2plugin::kSessionParameterUri, pathOf(name));
        host.runBlock(kBlock);  // the file is read by the worker after the block
        host.runBlock(kBlock);  // and told, once loaded
        const std::vector<std::string> told = host.pathsSet(lv2plugin::kSessionParameterUri);
        if (name == "missing") {
            EXPECT_TRUE(told.empty()) << c.what;
        } else {
            EXPECT_EQ(told, std::vector<std::string>{pathOf(name)}) << c.what;
        }
    }
    host.get(c.asked);
    host.runBlock(kBlock);
    std::vector<std::string> expected;
    for (const std::string& name : c.told) {
        expected.push_back(pathOf(name));
    }
    EXPECT_EQ(host.pathsSet(lv2plugin::kSessionParameterUri), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Asked, PatchGetTest,
    ::testing::Values(
        GetCase{"nothing_loaded", {}, nullptr, {}},
        GetCase{"every_parameter", {"tuning"}, nullptr, {"tuning"}},
        GetCase{"the_session_file", {"tuning"}, lv2plugin::kSessionParameterUri, {"tuning"}},
        GetCase{"another_property", {"tuning"}, "https://justkeys.org/lv2/justkeys#other", {}},
        // A file that cannot be read changes nothing, its path included.
        GetCase{"a_missing_file_after", {"tuning", "missing"}, nullptr, {"tuning"}},
        GetCase{"only_a_missing_file", {"missing"}, nullptr, {}}),
    [](const ::testing::TestParamInfo<GetCase>& param) { return std::string(param.param.what); });

}  // namespace
