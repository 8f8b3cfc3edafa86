/*
 * Runs the program twice against one temporary directory and compares sessions through their JSON
 * text. The first run is given a saved session and killed once an autosave can be read back; the
 * second is given nothing, so whatever it restores comes from that autosave. The environment set
 * up by the fixture is what makes both runs share their files.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include "session/SessionFile.h"
#include "session/SessionJson.h"

// The built program, as a user runs it: a session opened at start is autosaved within a second,
// survives SIGKILL, and comes back at the next start after the start-up's own lines.
namespace {

class AutosaveProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment_.insert(QStringLiteral("JUSTKEYS_AUDIO"), QStringLiteral("null"));
        // The XDG folders lead into the temporary directory, which keeps the runs away from the
        // user's own files and lets the second find what the first left.
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    }

    QString path(const char* name) const { return directory_.filePath(QLatin1String(name)); }
    QString autosave() const { return path("data/justkeys/autosave.justkeys"); }

    void start(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment_);
        process.start(QStringLiteral(JUSTKEYS_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Standard error until it holds `line`, or 20 seconds.
    static QByteArray errorsUntil(QProcess& process, const QByteArray& line) {
        QByteArray errors;
        const QDeadlineTimer deadline(20000);
        // Output is gathered across reads, so a line that arrives in pieces is still found. The
        // loop also ends when the program exits, instead of waiting out the deadline.
        while (!errors.contains(line) && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            errors += process.readAllStandardError();
        }
        return errors;
    }

    QTemporaryDir directory_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(AutosaveProcessTest, AKilledProgramsSessionComesBackAtTheNextStart) {
    int argc = 1;
    char name[] = "autosave_process_test";
    char* argv[] = {name, nullptr};
    // Qt keeps a reference to `argc` and uses `argv` for as long as the application object lives,
    // so both are locals declared before it.
    QCoreApplication app(argc, argv);

    session::Session evening;
    evening.keyboard.rows[1].x3 = 2;
    evening.keyboard.rows[2].firstPartial = 100;
    evening.keyboard.stack = {55.0};
    evening.presets[4] = session::Preset{evening.keyboard, QStringLiteral("Evening")};
    evening.volume = 30.0;
    evening.sound = session::SoundSettings{};  // the Sound panel's, which the session keeps
    QString error;
    ASSERT_TRUE(session::saveSession(evening, path("evening.justkeys"), error));
    const QByteArray expected = session::sessionToJson(evening);

    {
        QProcess first;
        start(first, {QStringLiteral("--open"), path("evening.justkeys")});
        const QDeadlineTimer deadline(20000);
        // Polls until the autosave loads as a session. On a timeout the loop just ends, and the
        // ASSERT on `kept` below reports the reason.
        while (session::loadSession(autosave()).session == std::nullopt && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        first.kill();  // SIGKILL: no chance to save at exit
        // The first program has to be gone before the second starts on the same files.
        ASSERT_TRUE(first.waitForFinished(10000));
    }
    const session::ReadResult kept = session::loadSession(autosave());
    ASSERT_TRUE(kept.session) << kept.error.toStdString();
    EXPECT_EQ(session::sessionToJson(*kept.session), expected);

    QProcess second;
    start(second, {});
    const QByteArray restored =
        QStringLiteral("Session restored from \"%1\".\n").arg(autosave()).toUtf8();
    const QByteArray errors = errorsUntil(second, restored);
    EXPECT_TRUE(errors.contains(restored)) << errors.toStdString();
    second.kill();
    ASSERT_TRUE(second.waitForFinished(10000));
    // The restored program has run and been killed as well; its autosave must still hold the same
    // session, not an empty one.
    const session::ReadResult after = session::loadSession(autosave());
    ASSERT_TRUE(after.session) << after.error.toStdString();
    EXPECT_EQ(session::sessionToJson(*after.session), expected);
}

}  // namespace
