/*
 * Runs the tuning export command on session files in a temporary folder and checks its status, its
 * exact text on standard error and the files it leaves. Success means status 0, silence and four
 * files that share one name; failure means status 1 and one message. Standard error is captured
 * just before each call and collected right after it, in pairs. The last test also changes the
 * current folder of the whole process, because relative names are what it is about.
 */
#include <gtest/gtest.h>

#include <QDir>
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
    // Rows count from 0 here, so this gives the second row the factor 3/2 and the export is not
    // that of a default keyboard.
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
        // name[4] is the first letter of the extension, which is 't' for out.tun alone. That
        // format starts a comment with a semicolon, the other two with an exclamation mark.
        EXPECT_TRUE(file.readAll().startsWith(name[4] == 't' ? "; out.tun" : "! out.")) << name;
    }
    QFile dump(path("out.syx"));  // a bulk tuning dump: 408 bytes from F0 7E to F7
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray bytes = dump.readAll();
    // The sum is 6 header bytes, 16 for the name, 3 for each of 128 notes, a checksum and the
    // closing F7: 6 + 16 + 384 + 2 = 408.
    ASSERT_EQ(bytes.size(), 408);
    EXPECT_TRUE(bytes.startsWith("\xF0\x7E"));
    // char may be signed, in which case the byte F7 would read as -9 and not equal 0xF7 without
    // the cast.
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0xF7);
}

TEST_F(TuningExportCommandTest, FailuresGoToStandardErrorWithStatusOne) {
    QString error;
    // The cases that fail for another reason than the session, a missing folder or a wrong note,
    // need a session that loads.
    ASSERT_TRUE(session::saveSession(session::Session(), path("good.justkeys"), error));
    QFile bad(path("bad.justkeys"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{");
    // Closing flushes the single brace to disk before the command reads the file.
    bad.close();
    const struct {
        const char* name;
        QString sessionPath;
        QString output;
        // The highest first note is 88, and forty keys counted from there end at 127, the last
        // MIDI note; 89 is the first value refused.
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
        // The .scl file is the one named when the folder is missing. Its absence shows that a
        // refused session or note is noticed before that file is made.
        EXPECT_FALSE(QFile::exists(path("out.scl")));
    }
}

// A name that is a folder would write hidden ".scl" ... into it; one whose .tun is a folder
// could write the other three. Either is refused with nothing written anywhere.
TEST_F(TuningExportCommandTest, AFolderAsNameIsRefusedAndNothingIsWritten) {
    QString error;
    ASSERT_TRUE(session::saveSession(session::Session(), path("in.justkeys"), error));
    ASSERT_TRUE(QDir().mkpath(path("work/folder")));
    // This folder blocks only one of the four names that "x" leads to, so the command has to find
    // the obstacle before it writes the others.
    ASSERT_TRUE(QDir().mkpath(path("work/x.tun")));
    const QString previous = QDir::currentPath();
    // Names such as "." and "x" are resolved against this folder, while the session is still given
    // by its full path.
    ASSERT_TRUE(QDir::setCurrent(path("work")));
    const QString folderRefusal = QStringLiteral(
        "Cannot export the tuning: \"%1\" is a folder; give a file name without "
        "extension\n");
    // The list has names that are folders already and "new/", which does not exist but can only
    // name a folder because of its slash.
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("/"), folderRefusal.arg(QStringLiteral("/"))},
        {QStringLiteral("."), folderRefusal.arg(QStringLiteral("."))},
        {QStringLiteral(".."), folderRefusal.arg(QStringLiteral(".."))},
        {QStringLiteral("folder"), folderRefusal.arg(QStringLiteral("folder"))},
        {QStringLiteral("new/"), folderRefusal.arg(QStringLiteral("new/"))},
        {QStringLiteral("folder/."), folderRefusal.arg(QStringLiteral("folder/."))},
        {QStringLiteral("x"), QStringLiteral("Cannot write \"x.tun\": Is a directory\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CaptureStderr();
        EXPECT_EQ(session::exportTuningCommand(path("in.justkeys"), c.name, 36), 1);
        EXPECT_EQ(GetCapturedStderr(), c.expected.toStdString());
    }
    // Goes back before the checks, so that later tests do not run inside a temporary folder that
    // is about to be removed.
    QDir::setCurrent(previous);
    // Without Hidden a stray ".scl" would not be listed, and without NoDotAndDotDot even an empty
    // folder would seem to have entries.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    // Only the two folders made above may be there: no x.scl or other partial result, and no
    // folder "new".
    EXPECT_EQ(QDir(path("work")).entryList(all),
              (QStringList{QStringLiteral("folder"), QStringLiteral("x.tun")}));
    EXPECT_TRUE(QDir(path("work/folder")).entryList(all).isEmpty());
    // The empty name gives the temporary folder itself, which is where ".." led from the work
    // folder.
    EXPECT_EQ(QDir(path("")).entryList(all),
              (QStringList{QStringLiteral("in.justkeys"), QStringLiteral("work")}));
    // The root folder has contents the test cannot know, so it is searched for this one name only.
    EXPECT_TRUE(QDir(QStringLiteral("/")).entryList({QStringLiteral(".scl")}, all).isEmpty());
}

}  // namespace
