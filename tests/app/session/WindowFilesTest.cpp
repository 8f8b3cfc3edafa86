/*
 * Writes over files on a small file system that has been filled up, then compares each file's
 * bytes with those from before. The full-disk tests share one order: mount, put good files in
 * place while there is room, fill the disk, write again, then check the refusal or log line and
 * the bytes. The fixture adds the mount and the log lookup to SessionTest, whose refusals, log and
 * preset answers the tests use. The FIFO test needs no mount: it opens a pipe in two ways and
 * checks that neither waited on it.
 */
#include <QAction>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "app/session/RecentSessions.h"
#include "app/status/StatusMessages.h"
#include "session/SessionFile.h"
#include "tests/FifoGuard.h"
#include "tests/SmallFileSystem.h"
#include "tests/app/session/SessionFixture.h"

// What the window writes, onto a full disk: each failure is shown and logged, and the file that
// was there stays byte for byte as it was. And what it opens: a FIFO is refused, unread.
namespace {

// The C library's English wording for ENOSPC, led by the colon that follows the quoted path.
const std::string kNoSpace = ": No space left on device";

class WindowFilesTest : public SessionTest {
  protected:
    // The failures' status messages stay for the other tests' window otherwise.
    void TearDown() override {
        // Pending events run before the clear, so that a failure still queued cannot raise its
        // message after it.
        QCoreApplication::processEvents();
        Instrument::window().messages().clear(MessageKind::FileNotWritten);
        SessionTest::TearDown();
    }
    // A full-disk test's file system, mounted over the folder "disk"; false (and skipped) where
    // it cannot be had.
    bool mountDisk() {
        disk_.emplace(path(QStringLiteral("disk")).toStdString());
        return disk_->ready();
    }
    std::string onDisk(const std::string& name) const { return disk_->folder() + "/" + name; }
    QString qOnDisk(const std::string& name) const { return QString::fromStdString(onDisk(name)); }
    // Compares whole lines: extra words in a line make it a miss, while other lines in the log do
    // no harm.
    bool logged(const std::string& line) const {
        const std::vector<std::string> lines = log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Empty until mountDisk() has run, which must come before onDisk() or qOnDisk(). It goes after
    // TearDown and before the SessionTest base does.
    std::optional<SmallFileSystem> disk_;
};

TEST_F(WindowFilesTest, SaveAndSaveAsOverTheUsersFileKeepItOnAFullDisk) {
    if (!mountDisk()) {
        GTEST_SKIP() << disk_->why();
    }
    const QString mine = qOnDisk("mine.justkeys");
    ASSERT_TRUE(sessions->saveTo(mine));
    const std::string before = bytesOf(mine.toStdString());
    // The edit makes the session differ from the file, so a write that got through would change
    // the bytes compared below.
    typeInto(spinBox(QStringLiteral("row1Step3")), QStringLiteral("1"));
    ASSERT_TRUE(disk_->fill());
    const std::string refusal = "Cannot save \"" + mine.toStdString() + "\"" + kNoSpace;
    // These are positions in the File menu's action list, where separators count too, so an entry
    // added or moved ahead of them changes which action is triggered.
    for (const int action : {4, 5}) {  // Save, then Save As onto the same file
        SCOPED_TRACE(action == 4 ? "Save" : "Save As");
        // Emptied for each action, because the comparison below wants exactly one refusal.
        refusals.clear();
        log.clear();
        saveAnswer = mine;
        sessions->fileMenu()->actions().at(action)->trigger();
        EXPECT_EQ(refusals, QStringList{QString::fromStdString(refusal)});
        EXPECT_TRUE(logged(refusal));
        EXPECT_EQ(bytesOf(mine.toStdString()), before);
        EXPECT_TRUE(Instrument::window().isWindowModified());
    }
}

TEST_F(WindowFilesTest, TheAutosaveOnAFullDiskKeepsTheLastOneAndSaysSo) {
    if (!mountDisk()) {
        GTEST_SKIP() << disk_->why();
    }
    // Moves the autosave onto the small disk. If the path did not follow, the assertion below ends
    // the test, since filling that disk would then prove nothing.
    setenv("XDG_DATA_HOME", disk_->folder().c_str(), 1);
    const std::string autosave = session::autosavePath().toStdString();
    ASSERT_EQ(autosave, onDisk("justkeys/autosave.justkeys"));
    typeInto(spinBox(QStringLiteral("row1Step3")), QStringLiteral("1"));
    sessions->flushAutosave();
    const std::string before = bytesOf(autosave);
    // With an empty baseline, a file cut down to nothing would pass the later comparison.
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(disk_->fill());
    log.clear();
    typeInto(spinBox(QStringLiteral("row1Step3")), QStringLiteral("2"));
    sessions->flushAutosave();
    const std::string line = "Cannot save \"" + autosave + "\"" + kNoSpace;
    EXPECT_TRUE(logged(line));
    EXPECT_EQ(bytesOf(autosave), before);
    const QString shown = QString::fromStdString(line + "; the file on disk is as it was");
    // The wait keeps the event loop running for up to 10 seconds, so the message may reach the
    // window after flushAutosave() has returned. Its text is the logged line with a suffix that
    // the log does not carry.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Instrument::window().messages().shownText() == shown; }, 10000))
        << Instrument::window().messages().shownText().toStdString();
}

TEST_F(WindowFilesTest, TheExportOnAFullDiskKeepsTheOldFiles) {
    if (!mountDisk()) {
        GTEST_SKIP() << disk_->why();
    }
    const std::vector<std::string> suffixes = {".scl", ".kbm", ".tun", ".syx"};
    for (const std::string& suffix : suffixes) {
        // Each file holds its own name's ending, such as "old.scl" in tuning.scl, so files swapped
        // or overwritten would be told apart.
        writeBytes(onDisk("tuning" + suffix), "old" + suffix);
    }
    ASSERT_TRUE(disk_->fill());
    exportAnswer = qOnDisk("tuning");
    EXPECT_FALSE(sessions->exportTuning());
    // One refusal stands for the whole export of four files and names the .scl; the loop below
    // checks that all four kept their contents.
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].toStdString(),
              "Cannot write \"" + onDisk("tuning.scl") + "\"" + kNoSpace);
    EXPECT_TRUE(logged(refusals[0].toStdString()));
    for (const std::string& suffix : suffixes) {
        EXPECT_EQ(bytesOf(onDisk("tuning" + suffix)), "old" + suffix);
    }
}

// The settings and the recent sessions share one file.
TEST_F(WindowFilesTest, TheSettingsOnAFullDiskKeepTheOldFile) {
    if (!mountDisk()) {
        GTEST_SKIP() << disk_->why();
    }
    // QSettings applies a new path only to objects made afterwards, so this comes before the first
    // save.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qOnDisk(""));
    const std::string file = onDisk("justkeys/justkeys.conf");
    ASSERT_EQ(settingsFile::path().toStdString(), file);
    InstrumentSettings first;
    first.midiFirstNote = 40;
    ASSERT_TRUE(saveSettings(first));
    const std::string before = bytesOf(file);
    // With room for a small file, QSettings's lock file fits and its own write does not.
    for (const bool roomForOne : {false, true}) {
        SCOPED_TRACE(roomForOne ? "room for one small file" : "no room");
        ASSERT_TRUE(disk_->fill());
        if (roomForOne) {
            disk_->freePage();
        }
        log.clear();
        InstrumentSettings second = first;
        second.midiFirstNote = 41;
        EXPECT_FALSE(saveSettings(second));
        recentSessions::add(path(QStringLiteral("a.justkeys")));
        // Two writes fail in each turn, the settings and the recent session, yet the log holds
        // exactly one line. The second turn gets its line again only because the first ended with
        // a save that succeeded.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Settings could not be stored in " + file +
                                                        "; changes last until the program ends."});
        EXPECT_EQ(bytesOf(file), before);
        EXPECT_EQ(loadSettings().midiFirstNote, 40);
        // A lock file or temporary file left behind by the failed write would show up here as a
        // second name.
        EXPECT_EQ(namesIn(onDisk("justkeys")), std::vector<std::string>{"justkeys.conf"});
        // Reported again after a write that succeeds.
        disk_->unfill();
        ASSERT_TRUE(saveSettings(first));
    }
}

TEST_F(WindowFilesTest, OpenAndOpenRecentRefuseAFifoWithoutWaiting) {
    FifoGuard fifo(path(QStringLiteral("pipe.justkeys")).toStdString());
    ASSERT_TRUE(fifo.made());
    const QString pipe = QString::fromStdString(fifo.path());
    const QString refusal = QStringLiteral("Cannot open \"%1\": not a regular file").arg(pipe);
    openAnswer = pipe;
    sessions->fileMenu()->actions().at(1)->trigger();  // Open…
    recentSessions::add(pipe);
    // The menu is not popped up in this test, so the signal that precedes showing it is sent by
    // hand. The pipe, just added, is expected as its first entry.
    emit sessions->recentMenu()->aboutToShow();
    sessions->recentMenu()->actions().at(0)->trigger();
    fifo.finish();
    EXPECT_FALSE(fifo.released()) << "the window waited on the FIFO";
    EXPECT_EQ(refusals, (QStringList{refusal, refusal}));
}

}  // namespace
