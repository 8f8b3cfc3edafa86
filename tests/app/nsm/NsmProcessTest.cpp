/*
 * Starts the real executable in a child process and plays the session manager to it through one
 * whole life: announce, welcome, open, and an orderly end. The test waits for each message before
 * it sends the next, so the steps run in a fixed order although the two processes do not share a
 * clock. All files go to a temporary folder, which is removed at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/nsm/TestManager.h"

// The built program started by a session manager, as NSM starts its clients: NSM_URL in its
// environment, and SIGTERM to end it.
namespace {

using namespace std::chrono_literals;

// The exit status, or -1 when the program does not end before the guard.
int waitForExit(pid_t pid, std::chrono::milliseconds guard) {
    // waitpid() has no time limit of its own, so it is polled without blocking every 10 ms. A
    // death by signal is reported as 128 plus its number, for instance 143 for SIGTERM (15), and
    // so cannot be mistaken for a clean exit with 0.
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(10ms);
    }
    // Past the guard the program is killed and then waited for, so that no zombie stays behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(NsmProcess, StartsSavesAndQuitsAsTheManagerSays) {
    TestManager manager;
    ASSERT_TRUE(manager.isValid()) << "no UDP port for the test's manager";
    // An array, not a pointer to a literal, because mkdtemp() writes the final name over the X's.
    char folderTemplate[] = "/tmp/justkeys-nsm-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set in the child alone, so the test's own environment stays as it was. The two XDG
        // folders keep the program away from the user's settings and data.
        setenv("NSM_URL", manager.url().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("JUSTKEYS_AUDIO", "null", 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        execl(JUSTKEYS_EXECUTABLE, JUSTKEYS_EXECUTABLE, static_cast<char*>(nullptr));
        // Reached only when execl() fails. _exit() leaves without running the exit handlers and
        // destructors copied from the test process.
        _exit(127);
    }

    // No pump is needed, as the program runs its own event loop; the long guard leaves time for it
    // to start.
    const auto announce = manager.next(nullptr, 20s);
    ASSERT_TRUE(announce) << "the program did not announce itself";
    EXPECT_EQ(announce->path, "/nsm/server/announce");
    EXPECT_EQ(announce->text(2), "justkeys");
    manager.send("/reply", {std::string("/nsm/server/announce"), std::string("Howdy"),
                            std::string("Test Manager"), std::string("")});
    const auto shown = manager.next(nullptr, 20s);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->path, "/nsm/client/gui_is_shown");

    const std::string prefix = (folder / "justkeys.nABCD").string();
    manager.send("/nsm/client/open", {prefix, std::string("justkeys"), std::string("nABCD")});
    const auto opened = manager.next(nullptr, 20s);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->path, "/reply");
    EXPECT_EQ(opened->text(0), "/nsm/client/open");
    EXPECT_TRUE(std::filesystem::exists(prefix + ".justkeys"));

    kill(pid, SIGTERM);
    // A 0 shows that the program caught the signal and quit by itself; an uncaught SIGTERM would
    // give 143.
    EXPECT_EQ(waitForExit(pid, 20s), 0) << "SIGTERM ends the program as its menu does";
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / "justkeys" / "autosave.justkeys"));
    std::filesystem::remove_all(folder);
}

}  // namespace
