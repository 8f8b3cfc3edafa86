/*
 * Starts the built executable as a child process and judges it by its exit status and standard
 * error. The fixture fills a JSON template to make session files in a temporary directory and
 * hands back each run as a `Finished`. One test feeds in paths, an option and file contents that
 * hold control characters and looks for their escaped form; the other sends standard output to a
 * device that refuses writes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

// The built program on the command line, as a script runs it: what it writes to the terminal
// holds no control character from outside, and output that cannot be written is a failure.
namespace {

// `%1` is the first preset as JSON and `%2` is further top-level text after the closing bracket of
// the presets, so a non-empty `%2` has to bring its own leading comma, as in `, "sound": {...}`.
constexpr const char* kSession = R"({"format": "justkeys session", "version": "1.0", "volume": 20,
 "keyboard": {"cascade": false, "baseFreq": 22, "stack": [],
  "rows": [{"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 1},
           {"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 11},
           {"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 21},
           {"x2": 0, "x3": 0, "x5": 0, "x7": 0, "firstPartial": 31}]},
 "presets": [%1, null, null, null, null, null, null, null, null, null, null, null]%2})";

struct Finished {
    // Stays -1 when the program did not end normally; `run` has by then recorded a failure, so a
    // check for non-zero cannot hide it.
    int status = -1;
    QByteArray errors;
};

class CommandLineOutputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(directory_.isValid()); }

    QString path(const QString& name) const { return directory_.filePath(name); }

    // A session whose first preset is `preset` and that has `fields` besides.
    QString sessionWith(const QString& name, const QString& preset,
                        const QString& fields = QString()) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Both places are filled in one pass, so a percent sign in the preset text is not taken
        // for a place. The file is closed, and so flushed, when this function returns, before the
        // program is started.
        file.write(QString::fromLatin1(kSession).arg(preset, fields).toUtf8());
        return file.fileName();
    }

    // With no display and the settings in the test's directory; standard output to `output`.
    Finished run(const QStringList& arguments, const QString& output = QString()) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!output.isEmpty()) {
            process.setStandardOutputFile(output);
        }
        process.start(QStringLiteral(JUSTKEYS_EXECUTABLE), arguments);
        Finished result;
        // A program that cannot be started makes the wait fail, while a crash shows in the exit
        // status, so both are checked before the exit code is read.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "justkeys did not finish: " << process.errorString().toStdString();
            return result;
        }
        result.status = process.exitCode();
        result.errors = process.readAllStandardError();
        return result;
    }

  private:
    // QCoreApplication refers to `argc_` and `argv_` for its whole life, so they are declared
    // before it: members are built in this order and destroyed in reverse.
    int argc_ = 1;
    char name_[24] = "command_line_output";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
    QTemporaryDir directory_;
};

// The bytes below a space that a terminal acts on; a newline only ends a line.
std::vector<int> controlBytes(const QByteArray& text) {
    std::vector<int> found;
    for (const char c : text) {
        // Where `char` is signed, a UTF-8 byte such as 0xE2 is negative and would pass for a
        // control byte below 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            found.push_back(byte);
        }
    }
    return found;
}

TEST_F(CommandLineOutputTest, OutsideTextReachesStandardErrorEscapedAndWhole) {
    const QString out = path(QStringLiteral("out"));
    const QString retitle = QStringLiteral("x\x1b]0;TITLE\a\x1b[2J.justkeys");
    const QString broken = QStringLiteral("line\nbreak.justkeys");
    struct Case {
        QStringList arguments;
        QByteArray shown;  // as standard error shows it
    };
    const Case cases[] = {
        {{QStringLiteral("--open"), path(retitle), QStringLiteral("--export-tuning"), out},
         "x\\x1B]0;TITLE\\x07\\x1B[2J.justkeys\": the file cannot be read"},
        {{QStringLiteral("--open"), path(broken), QStringLiteral("--export-tuning"), out},
         "line\\x0Abreak.justkeys\": the file cannot be read"},
        {{QStringLiteral("--no-such-option\x1b[2J")},
         "unknown option or missing value: --no-such-option\\x1B[2J\n"},
        // A NUL inside a string of the file: the message goes on after it.
        {{QStringLiteral("--open"),
          sessionWith(QStringLiteral("key.justkeys"),
                      QStringLiteral(R"({"name\u0000 at night": "Evening", "keyboard": {}})")),
          QStringLiteral("--export-tuning"), out},
         "presets[0].name\\x00 at night: unknown field\n"},
        {{QStringLiteral("--open"),
          sessionWith(QStringLiteral("mode.justkeys"), QStringLiteral("null"),
                      QStringLiteral(R"(, "sound": {"mode": "he\u0000ld"})")),
          QStringLiteral("--export-tuning"), out},
         "sound.mode: \"he\\x00ld\" is not one of \"short\", "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const Finished result = run(c.arguments);
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(controlBytes(result.errors), std::vector<int>{});
        // A raw newline would get past `controlBytes`, so the escaped `\x0A` is checked here. The
        // text is looked for as a part because the path cases put the temporary directory before
        // it.
        EXPECT_TRUE(result.errors.contains(c.shown)) << result.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".scl")));
    }
}

TEST_F(CommandLineOutputTest, AnswerThatCannotBeWrittenFailsWithTheReason) {
    if (!QFileInfo(QStringLiteral("/dev/full")).exists()) {
        GTEST_SKIP() << "/dev/full is not there to refuse the writes";
    }
    for (const char* option : {"--help", "-h", "--version", "-v"}) {
        SCOPED_TRACE(option);
        // Opening the device succeeds and the writes fail, so the program starts as usual and
        // meets the error when it prints or flushes.
        const Finished result = run({QString::fromLatin1(option)}, QStringLiteral("/dev/full"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors,
                  "justkeys: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace
