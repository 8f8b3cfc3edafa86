#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "session/SessionFile.h"
#include "session/TuningExportCommand.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class TuningExportCommandTest : public ::testing::Test {
  protected:
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    QTemporaryDir dir_;
};

TEST_F(TuningExportCommandTest, WritesTheFourFilesFromASession) {
    session::Session s;
    s.keyboard.rows[1].x3 = 1;
    s.keyboard.rows[1].x2 = -1;
    QString error;
    ASSERT_TRUE(session::saveSession(s, path("in.justkeys"), error));
    CaptureStderr();
    EXPECT_EQ(session::exportTuningCommand(path("in.justkeys"), path("out"), 36), 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    for (const char* name : {"out.scl", "out.kbm", "out.tun"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(file.readAll().startsWith(name[4] == 't' ? "; out.tun" : "! out.")) << name;
    }
    QFile dump(path("out.syx"));  // a bulk tuning dump: 408 bytes from F0 7E to F7
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray bytes = dump.readAll();
    ASSERT_EQ(bytes.size(), 408);
    EXPECT_TRUE(bytes.startsWith("\xF0\x7E"));
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xF7);
}

TEST_F(TuningExportCommandTest, FailuresGoToStandardErrorWithStatusOne) {
    QString error;
    ASSERT_TRUE(session::saveSession(session::Session(), path("good.justkeys"), error));
    QFile bad(path("bad.justkeys"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{");
    bad.close();
    const struct {
        const char* name;
        QString sessionPath;
        QString output;
        int firstNote;
        QString expected;
    } failures[] = {
        {"missing session", path("none.justkeys"), path("out"), 36,
         QStringLiteral("Cannot open \"%1\": the file cannot be read (No such file or "
                        "directory)\n")
             .arg(path("none.justkeys"))},
        {"bad session", path("bad.justkeys"), path("out"), 36,
         QStringLiteral("Cannot open \"%1\": not JSON (unterminated object at character 1)\n")
             .arg(path("bad.justkeys"))},
        {"folder missing", path("good.justkeys"), path("no/such/out"), 36,
         QStringLiteral("Cannot write \"%1\": No such file or directory\n")
             .arg(path("no/such/out.scl"))},
        {"first note too high", path("good.justkeys"), path("out"), 89,
         QStringLiteral("Cannot export the tuning: MIDI first note 89 is out of range (0 ... "
                        "88)\n")},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        CaptureStderr();
        EXPECT_EQ(
            session::exportTuningCommand(failure.sessionPath, failure.output, failure.firstNote),
            1);
        EXPECT_EQ(GetCapturedStderr(), failure.expected.toStdString());
        EXPECT_FALSE(QFile::exists(path("out.scl")));
    }
}

}  // namespace
