/*
 * Starts the program as a separate process for each case and judges it by exit status, standard
 * error and the files left on disk. The export cases go through run(), which waits for the end;
 * the window case drives its own process, since that program does not end by itself and is looked
 * at while it waits. A fresh temporary directory with one valid session, in.justkeys, is set up
 * for each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session/SessionFile.h"
#include "tests/FifoGuard.h"
#include "tests/SmallFileSystem.h"

// The built program given files that must not stop it: a FIFO as the session, a full disk or a
// folder for the export. Each run ends with the reason on standard error and a non-zero status;
// the deadlines only guard against a hang.
namespace {

constexpr int kHangGuardMs = 30000;

class CommandLineFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment_.insert(QStringLiteral("JUSTKEYS_AUDIO"), QStringLiteral("null"));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        QString error;
        ASSERT_TRUE(session::saveSession(session::Session(), path("in.justkeys"), error));
    }

    QString path(const char* name) const { return directory_.filePath(QLatin1String(name)); }

    struct Run {
        bool finished = false;
        int status = -1;
        std::string errors;
    };
    // Runs the program to its end and collects what it left. Relative names in `arguments` are
    // resolved against `folder`, or against the temporary directory when none is given.
    Run run(const QStringList& arguments, const QString& folder = QString()) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(folder.isEmpty() ? directory_.path() : folder);
        process.start(QStringLiteral(JUSTKEYS_EXECUTABLE), arguments);
        Run result;
        // False when the program did not start, did not end in time or crashed. Callers check this
        // first, since the status means something only after a normal exit.
        result.finished = process.waitForStarted(kHangGuardMs) &&
                          process.waitForFinished(kHangGuardMs) &&
                          process.exitStatus() == QProcess::NormalExit;
        if (!result.finished) {
            process.kill();
            process.waitForFinished(kHangGuardMs);
        }
        result.status = process.exitCode();
        result.errors = process.readAllStandardError().toStdString();
        return result;
    }

    QTemporaryDir directory_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(CommandLineFilesTest, TheExportRefusesAFifoAsTheSession) {
    FifoGuard fifo(path("pipe.justkeys").toStdString());
    ASSERT_TRUE(fifo.made());
    const Run export_ = run({QStringLiteral("--open"), QString::fromStdString(fifo.path()),
                             QStringLiteral("--export-tuning"), path("out")});
    // Ends the guard's part before the checks, which then read what it recorded.
    fifo.finish();
    EXPECT_FALSE(fifo.released()) << "the export waited on the FIFO";
    ASSERT_TRUE(export_.finished);
    EXPECT_EQ(export_.status, 1);
    EXPECT_EQ(export_.errors, "Cannot open \"" + fifo.path() + "\": not a regular file\n");
    // A refused session must leave no tuning file behind.
    EXPECT_FALSE(QFile::exists(path("out.scl")));
}

// The window's start goes on past the session it refuses, into the message box's event loop;
// it never opens the FIFO (a FIFO's writer only opens while a reader has it open).
TEST_F(CommandLineFilesTest, TheWindowStartsPastAFifoAsTheSession) {
    FifoGuard fifo(path("pipe.justkeys").toStdString());
    ASSERT_TRUE(fifo.made());
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start(QStringLiteral(JUSTKEYS_EXECUTABLE),
                  {QStringLiteral("--open"), QString::fromStdString(fifo.path())});
    ASSERT_TRUE(process.waitForStarted(kHangGuardMs));
    const std::string syscall = "/proc/" + std::to_string(process.processId()) + "/syscall";
    // The main thread's system call: 7 poll and 271 ppoll wait for events; 257 openat would
    // be the FIFO's open.
    auto current = [&] {
        // The first word of this file is the number of the system call the thread is blocked in.
        // The file is opened anew for each look, and an unreadable one gives an empty string.
        std::ifstream in(syscall);
        std::string number;
        in >> number;
        return number;
    };
    // Without permission to read the file there is nothing to judge by, so the test is skipped,
    // but only after the program has been stopped.
    if (current().empty()) {
        process.kill();
        process.waitForFinished(kHangGuardMs);
        GTEST_SKIP() << "cannot read " << syscall << " to see where the program waits";
    }
    std::string number;
    // 30000 / 10 = 3000 looks with a wait of 10 ms after each, about 30 seconds in all. It also
    // stops when the program ends.
    for (int i = 0; i < kHangGuardMs / 10 && process.state() == QProcess::Running; ++i) {
        number = current();
        // The numbers are those of x86-64 Linux.
        if (number == "7" || number == "271") {
            break;
        }
        process.waitForFinished(10);
    }
    // Opening a FIFO for writing without blocking fails with ENXIO when no one has it open for
    // reading, so the failure shows that the program does not hold it.
    const int writer = open(fifo.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Read at once, before close() or another call can change errno.
    const int openError = errno;
    if (writer >= 0) {
        close(writer);
    }
    fifo.finish();
    process.kill();
    process.waitForFinished(kHangGuardMs);
    // Checked only after the program is stopped, with the last number seen, so a failure names the
    // call it was waiting in.
    EXPECT_TRUE(number == "7" || number == "271") << "waiting in system call " << number;
    EXPECT_EQ(writer, -1) << "the program holds the FIFO open";
    EXPECT_EQ(openError, ENXIO);
    EXPECT_FALSE(fifo.released()) << "the program waited on the FIFO";
}

TEST_F(CommandLineFilesTest, TheExportOntoAFullDiskFailsAndKeepsTheOldFiles) {
    SmallFileSystem disk(path("disk").toStdString());
    if (!disk.ready()) {
        GTEST_SKIP() << disk.why();
    }
    // Each old file gets contents of its own, such as "old.scl", so a file swapped with another
    // would show too.
    const std::vector<std::string> suffixes = {".scl", ".kbm", ".tun", ".syx"};
    for (const std::string& suffix : suffixes) {
        writeBytes(disk.folder() + "/out" + suffix, "old" + suffix);
    }
    // Filled only now, because the old files need room themselves.
    ASSERT_TRUE(disk.fill());
    const QString out = QString::fromStdString(disk.folder() + "/out");
    const Run export_ = run(
        {QStringLiteral("--open"), path("in.justkeys"), QStringLiteral("--export-tuning"), out});
    ASSERT_TRUE(export_.finished);
    EXPECT_EQ(export_.status, 1);
    // The one line names the first file alone: the export stops there and does not go on to report
    // the others.
    EXPECT_EQ(export_.errors,
              "Cannot write \"" + disk.folder() + "/out.scl\": No space left on device\n");
    for (const std::string& suffix : suffixes) {
        EXPECT_EQ(bytesOf(disk.folder() + "/out" + suffix), "old" + suffix);
    }
}

TEST_F(CommandLineFilesTest, AFolderAsExportNameWritesNothing) {
    // Creates x.tun as a folder, in the way of the file that an export named "x" would write.
    ASSERT_TRUE(QDir().mkpath(path("work/x.tun")));
    const std::string refusal = "\" is a folder; give a file name without extension\n";
    const struct {
        QString name;
        std::string expected;
    } cases[] = {
        {QStringLiteral("/"), "Cannot export the tuning: \"/" + refusal},
        {QStringLiteral("."), "Cannot export the tuning: \"." + refusal},
        {QStringLiteral("--export-tuning=./"), "Cannot export the tuning: \"./" + refusal},
        {QStringLiteral("x"), "Cannot write \"x.tun\": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // An argument starting with "--" already carries its value after the equals sign and is
        // passed whole; the other names follow the option as a separate argument.
        const QStringList arguments =
            c.name.startsWith(QLatin1String("--"))
                ? QStringList{QStringLiteral("--open"), path("in.justkeys"), c.name}
                : QStringList{QStringLiteral("--open"), path("in.justkeys"),
                              QStringLiteral("--export-tuning"), c.name};
        // Run inside the work folder, so that ".", "./" and "x" refer to it.
        const Run export_ = run(arguments, path("work"));
        ASSERT_TRUE(export_.finished);
        EXPECT_EQ(export_.status, 1);
        EXPECT_EQ(export_.errors, c.expected);
    }
    // Only the folder made at the start may be left. Hidden entries are listed too, so a leftover
    // temporary file with a leading dot would be found, as would an x.scl written before x.tun
    // failed.
    EXPECT_EQ(QDir(path("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("x.tun")});
}

}  // namespace
