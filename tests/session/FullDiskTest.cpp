#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

#include "session/SessionFile.h"
#include "session/SessionState.h"
#include "session/TuningExportCommand.h"
#include "tests/SmallFileSystem.h"

// Saves and the tuning export onto a file system with no room left: each fails with the
// system's reason, and the files that were there stay byte for byte as they were.
namespace {

class FullDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        disk_.emplace(directory_.filePath(QStringLiteral("disk")).toStdString());
        if (!disk_->ready()) {
            GTEST_SKIP() << disk_->why();
        }
    }

    std::string path(const std::string& name) const { return disk_->folder() + "/" + name; }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

    QTemporaryDir directory_;
    std::optional<SmallFileSystem> disk_;
};

TEST_F(FullDiskTest, ASaveOverTheUsersFileKeepsItAndSaysWhy) {
    QString error;
    session::Session mine;
    mine.keyboard.baseFreq = 330.0;
    ASSERT_TRUE(session::saveSession(mine, qpath("mine.justkeys"), error));
    const std::string before = bytesOf(path("mine.justkeys"));
    ASSERT_TRUE(disk_->fill());

    // Small, as most sessions are: the whole of it fits a write buffer, whose flush fails.
    session::Session next;
    next.keyboard.baseFreq = 440.0;
    EXPECT_FALSE(session::saveSession(next, qpath("mine.justkeys"), error));
    EXPECT_EQ(
        error,
        QStringLiteral("Cannot save \"%1\": No space left on device").arg(qpath("mine.justkeys")));
    EXPECT_EQ(bytesOf(path("mine.justkeys")), before);
    EXPECT_EQ(namesIn(disk_->folder(), ".filler"), std::vector<std::string>{"mine.justkeys"});
}

// With no room at all, or room for the first file only: none of the four changes.
TEST_F(FullDiskTest, TheTuningExportWritesAllFourOrNone) {
    const std::vector<std::string> names = {"out.kbm", "out.scl", "out.syx", "out.tun"};
    for (const bool roomForOne : {false, true}) {
        SCOPED_TRACE(roomForOne ? "room for one file" : "no room");
        for (const std::string& name : names) {
            writeBytes(path(name), "old " + name);
        }
        ASSERT_TRUE(disk_->fill());
        if (roomForOne) {
            disk_->freePage();
        }
        session::Session s;
        s.keyboard.rows[1].x3 = 1;
        const std::unique_ptr<State> state = session::stateOf(s.keyboard);
        ASSERT_TRUE(state);
        QString error;
        EXPECT_FALSE(session::writeTuningFiles(*state, qpath("out"), 36, error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write \"%1.").arg(qpath("out"))))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral(": No space left on device")))
            << error.toStdString();
        for (const std::string& name : names) {
            EXPECT_EQ(bytesOf(path(name)), "old " + name) << name;
        }
        EXPECT_EQ(namesIn(disk_->folder(), ".filler"), names);  // no temporary left behind
    }
}

}  // namespace
