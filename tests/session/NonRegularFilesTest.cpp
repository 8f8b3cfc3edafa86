/*
 * Loads sessions from paths that hold something other than a plain file of sensible size and
 * compares the whole refusal text, path included. The FIFO has a test of its own because opening
 * one for reading can block until a writer appears; the other kinds share a table of path and
 * expected reason.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "session/SessionFile.h"
#include "tests/FifoGuard.h"

// A session path that is no regular file (a FIFO no one writes, a folder, a device, a socket)
// or that is far too large is refused at once, unread.
namespace {

class NonRegularFilesTest : public ::testing::Test {
  protected:
    std::string path(const char* name) const {
        return directory_.filePath(QLatin1String(name)).toStdString();
    }
    static std::string refusalOf(const std::string& file) {
        return session::loadSession(QString::fromStdString(file)).error.toStdString();
    }

    // Fresh for each test and removed with its contents, which covers the socket and the large
    // file too.
    QTemporaryDir directory_;
};

TEST_F(NonRegularFilesTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    FifoGuard fifo(path("pipe.justkeys"));
    ASSERT_TRUE(fifo.made());
    const std::string refusal = refusalOf(fifo.path());
    // Called once the load has returned and before released() is read, so the answer concerns this
    // load alone.
    fifo.finish();
    EXPECT_FALSE(fifo.released()) << "the load waited on the FIFO";
    EXPECT_EQ(refusal, "Cannot open \"" + fifo.path() + "\": not a regular file");
}

TEST_F(NonRegularFilesTest, OtherFilesThanRegularOnesAndHugeOnesAreRefused) {
    const std::string socketPath = path("socket.justkeys");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that a zero from the initialised address still ends the copied path.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path)) << socketPath;
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry in the folder; no listen() is needed for the path
    // to exist.
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const std::string large = path("large.justkeys");
    {  // sparse: there is nothing in it to read
        FILE* file = std::fopen(large.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // One byte past the limit, 4194305 in all, so the boundary itself is tested.
        ASSERT_EQ(ftruncate(fileno(file), 4 * 1024 * 1024 + 1), 0);
        std::fclose(file);
    }
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {directory_.path().toStdString(), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {socketPath, "not a regular file"},
        {large, "larger than 4 MiB, too large for a session"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(c.file), "Cannot open \"" + c.file + "\": " + c.reason);
    }
    close(listener);
}

}  // namespace
