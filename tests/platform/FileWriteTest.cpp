/*
 * Checks the replacing of files on a real file system: what the new file keeps of the old one,
 * that a symbolic link survives, and that a group with one unsuitable member is left alone as a
 * whole. Each test works in a fresh folder that is removed with its contents afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileWrite.h"
#include "tests/SmallFileSystem.h"

namespace {

class FileWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char name[] = "/tmp/justkeys-file-write-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

TEST_F(FileWriteTest, ANewFileKeepsTheOldOnesPermissionsAndLaterTime) {
    writeBytes(path("mine"), "old");
    ASSERT_EQ(chmod(path("mine").c_str(), 0640), 0);
    // The old time is the last nanosecond of its second, so one millisecond more carries over into
    // 4102444801. UTIME_OMIT leaves the access time alone.
    const timespec future[2] = {{0, UTIME_OMIT}, {4102444800, 999999999}};  // 2100
    ASSERT_EQ(utimensat(AT_FDCWD, path("mine").c_str(), future, 0), 0);
    platform::WriteFailure failure;
    ASSERT_TRUE(platform::replaceFile(path("mine"), "new", failure)) << failure.reason;
    struct stat after {};
    ASSERT_EQ(stat(path("mine").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    EXPECT_EQ(after.st_mtim.tv_sec, 4102444801);  // a millisecond on
    EXPECT_EQ(bytesOf(path("mine")), "new");
}

TEST_F(FileWriteTest, ALinkStaysALinkToTheNewFile) {
    writeBytes(path("target"), "old");
    ASSERT_EQ(symlink("target", path("link").c_str()), 0);
    platform::WriteFailure failure;
    ASSERT_TRUE(platform::replaceFile(path("link"), "new", failure)) << failure.reason;
    struct stat link {};
    // lstat looks at the link itself, where stat would follow it to the target.
    ASSERT_EQ(lstat(path("link").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(bytesOf(path("target")), "new");
}

// Refused before anything is written: the other files stay as they were, or absent.
TEST_F(FileWriteTest, AFolderOrFifoAmongTheFilesWritesNoneOfThem) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    writeBytes(path("a"), "old a");
    const struct {
        std::string blocked;
        std::string reason;
    } cases[] = {{"folder", "Is a directory"}, {"fifo", "not a regular file"}};
    for (const auto& c : cases) {
        // The blocked file stands between two good ones: writing them one by one would already
        // have replaced "a" on reaching it.
        const platform::NewFile files[] = {
            {path("a"), "new a"}, {path(c.blocked), "x"}, {path("b"), "new b"}};
        platform::WriteFailure failure;
        EXPECT_FALSE(platform::replaceFiles(files, failure));
        EXPECT_EQ(failure.path, path(c.blocked));
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(bytesOf(path("a")), "old a");
        // The exact listing shows that "b" was not created and that no temporary file stayed
        // behind.
        EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a", "fifo", "folder"}));
    }
}

}  // namespace
