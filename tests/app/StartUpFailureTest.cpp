#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/GlueAll.h"
#include "app/InstrumentWindow.h"
#include "tests/app/NothrowNewCountdown.h"
#include "tests/support/LogCapture.h"

// Start-up when the keyboard state or the generator cannot be made: the window stays up, and
// what needs the missing object takes its neutral answer.
namespace {

using Lines = std::vector<std::string>;

// The application lives from before the first test to after the last, not until exit.
class ApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("JUSTKEYS_AUDIO", "null", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "justkeys_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

long allocationsOfAState() {
    const long before = nothrowNew::count();
    const auto state = State::mint();
    return nothrowNew::count() - before;
}

// Starts a fresh window up with the allocation after `successes` nothrow ones failing.
struct FailedStartUp {
    explicit FailedStartUp(long successes) {
        nothrowNew::failAfter(static_cast<int>(successes));
        glue.awakeFromNib();
        nothrowNew::disarm();
    }
    InstrumentWindow window;
    GlueAll glue{window};
    Ui::InstrumentWindow& ui = window.outlets();
};

TEST(StartUpFailure, WithoutAStateNothingMoreIsMadeAndKeysOnlyLog) {
    LogCapture log;
    FailedStartUp startUp(0);
    EXPECT_EQ(log.lines(), Lines{"in awakeFromNib call to State mint failed"});
    EXPECT_FALSE(glue::db);
    EXPECT_FALSE(glue::gen);
    // The description's controls as they were, apart from the slider.
    EXPECT_EQ(startUp.window.keyboardRow(3).key(9)->text(), "");
    EXPECT_EQ(startUp.ui.baseFreqTextField->text(), "");
    EXPECT_EQ(startUp.ui.volumeControl->value(), 20);
    EXPECT_EQ(startUp.ui.volumeControl->minimum(), 5);
    EXPECT_EQ(startUp.ui.volumeControl->maximum(), 50);

    log.clear();
    QTest::mouseClick(startUp.ui.startAll, Qt::LeftButton);
    QTest::mouseClick(startUp.window.keyboardRow(3).key(9), Qt::LeftButton);
    QTest::mouseClick(startUp.ui.preset00, Qt::LeftButton);
    EXPECT_EQ(log.lines(),
              (Lines{"In GlueAll startAll, gen startGen returned NO.", "output unit not running"}));
    EXPECT_FALSE(glue::running);
    EXPECT_FALSE(glue::preset[0]);
    EXPECT_EQ(startUp.ui.preset00->text(), "1");
}

TEST(StartUpFailure, WithoutAGeneratorTheStateHasItsFirstDefaults) {
    const long stateAllocations = allocationsOfAState();
    LogCapture log;
    FailedStartUp startUp(stateAllocations);
    EXPECT_EQ(log.lines(), Lines{"in awakeFromNib instantiation of Generator failed"});
    ASSERT_TRUE(glue::db);
    EXPECT_FALSE(glue::gen);
    EXPECT_EQ(glue::db->firstPartialInRow(3), 1);                 // mint's, not the reset's 21
    EXPECT_EQ(startUp.window.keyboardRow(3).key(9)->text(), "");  // the window was not refreshed

    log.clear();
    QTest::mouseClick(startUp.ui.startAll, Qt::LeftButton);
    QTest::mouseClick(startUp.window.keyboardRow(3).key(9), Qt::LeftButton);
    EXPECT_EQ(log.lines(),
              (Lines{"In GlueAll startAll, gen startGen returned NO.", "output unit not running"}));
    EXPECT_FALSE(glue::running);
}

}  // namespace
