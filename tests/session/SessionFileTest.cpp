/*
 * Saves sessions to real files in a temporary folder and loads them back, checking the error text
 * and the files left behind as well as the session. Two tests fork: the child does the saves that
 * go wrong, under a file size limit or until it is killed. The parent waits for the child to end
 * before it loads the file, which the two share by path alone. The last test checks the autosave
 * path by changing environment variables for the whole process and putting them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <chrono>
#include <thread>

#include "session/SessionFile.h"
#include "tests/session/SessionSamples.h"

namespace {

using session::Session;

// The base frequency serves as a mark: read back, it tells which save the file holds.
Session sessionWithBase(double base) {
    Session s;
    s.keyboard.baseFreq = base;
    return s;
}

class SessionFileTest : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    // Hidden files are not listed. A result of exactly one name shows that a save left no second
    // visible file beside its target.
    QStringList filesInDir() const { return QDir(dir_.path()).entryList(QDir::Files); }

    QTemporaryDir dir_;
};

TEST_F(SessionFileTest, SaveThenLoadGivesTheSessionBack) {
    const QString file = path("evening.justkeys");
    QString error;
    ASSERT_TRUE(session::saveSession(sessiontest::extremeSession(), file, error))
        << error.toStdString();
    const session::ReadResult read = session::loadSession(file);
    ASSERT_TRUE(read.session) << read.error.toStdString();
    sessiontest::expectSameSession(sessiontest::extremeSession(), *read.session);
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("evening.justkeys")});
}

TEST_F(SessionFileTest, SaveMakesAMissingFolder) {
    const QString file = path("a/b/autosave.justkeys");
    QString error;
    ASSERT_TRUE(session::saveSession(Session(), file, error)) << error.toStdString();
    EXPECT_TRUE(session::loadSession(file).session);
}

TEST_F(SessionFileTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file stands where the path needs a folder, so making "plain-file/sub" fails even for
    // root, whom a permission check would not stop.
    QFile blocker(path("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = path("plain-file/sub/x.justkeys");
    QString error;
    EXPECT_FALSE(session::saveSession(Session(), file, error));
    EXPECT_EQ(error, QStringLiteral("Cannot save \"%1\": the folder \"%2\" cannot be made")
                         .arg(file, path("plain-file/sub")));
}

// A file size limit makes the write itself fail, for root as for anyone; it is set in a child
// so the test process keeps its own limits.
TEST_F(SessionFileTest, AFailedWriteLeavesTheOldFileWhole) {
    const QString file = path("kept.justkeys");
    QString error;
    ASSERT_TRUE(session::saveSession(sessionWithBase(330.0), file, error));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process at the size limit. Ignored, it lets the write
        // return an error, which the save can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is in bytes. The 128 stack entries of the extreme session alone need more than
        // 200, so the write cannot complete.
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString childError;
        const bool saved = session::saveSession(sessiontest::extremeSession(), file, childError);
        const bool reported =
            childError.startsWith(QStringLiteral("Cannot save \"%1\": ").arg(file));
        // _exit skips destructors and exit handlers, so the child neither removes the temporary
        // folder the parent still needs nor runs on into further tests. Status 0 means that the
        // save failed and named the file.
        _exit(!saved && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail, or failed without a message";
    const session::ReadResult read = session::loadSession(file);
    ASSERT_TRUE(read.session) << read.error.toStdString();
    EXPECT_EQ(read.session->keyboard.baseFreq, 330.0);
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("kept.justkeys")});
}

// A child saves two sessions by turns as fast as it can and is killed at a random moment: the
// file always opens, as one of the two.
TEST_F(SessionFileTest, KilledDuringASaveTheFileStaysReadable) {
    const QString file = path("autosave.justkeys");
    QString error;
    // The file exists before the first child starts, so a child killed before it completes any
    // save leaves 1.0 to be read, which is why that value is accepted below.
    ASSERT_TRUE(session::saveSession(sessionWithBase(1.0), file, error));
    std::srand(7);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit; the child ends only by the parent's SIGKILL, which it can
            // neither catch nor delay.
            for (int i = 0;; ++i) {
                Session s = sessiontest::extremeSession();
                s.keyboard.baseFreq = (i % 2 == 0) ? 2.0 : 3.0;
                QString childError;
                session::saveSession(s, file, childError);
            }
        }
        // The wait runs from 2000 to 31999 microseconds, so the kills land at different points of
        // the child's saves.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + std::rand() % 30000));
        kill(child, SIGKILL);
        int status = 0;
        // Once waitpid returns the child is gone, so nothing writes to the file while it is
        // loaded.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const session::ReadResult read = session::loadSession(file);
        ASSERT_TRUE(read.session) << "round " << round << ": " << read.error.toStdString();
        const double base = read.session->keyboard.baseFreq;
        EXPECT_TRUE(base == 1.0 || base == 2.0 || base == 3.0) << base;
    }
}

TEST(AutosavePathTest, LiesInTheUsersDataFolder) {
    // An unset variable gives a null array, unlike one set to nothing. The end of the test uses
    // this to leave XDG_DATA_HOME unset if it was so before.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", "/tmp/justkeys-data-test");
    EXPECT_EQ(session::autosavePath(),
              QStringLiteral("/tmp/justkeys-data-test/justkeys/autosave.justkeys"));
    // With this variable gone, the path has to fall back to .local/share under HOME.
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "/tmp/justkeys-home-test");
    EXPECT_EQ(session::autosavePath(),
              QStringLiteral("/tmp/justkeys-home-test/.local/share/justkeys/autosave.justkeys"));
    qputenv("HOME", oldHome);
    if (!oldData.isNull()) {
        qputenv("XDG_DATA_HOME", oldData);
    }
}

}  // namespace
