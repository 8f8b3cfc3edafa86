/*
 * Checks that wakes given by another thread make the descriptor readable, merge into one, and are
 * cleared by a single take().
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "platform/ThreadWake.h"

namespace {

bool readable(const platform::ThreadWake& wake, int timeoutMs) {
    pollfd watched{wake.fd(), POLLIN, 0};
    return ::poll(&watched, 1, timeoutMs) == 1 && (watched.revents & POLLIN) != 0;
}

TEST(ThreadWake, WakesFromAnotherThreadComeAsOneUntilTaken) {
    platform::ThreadWake wake;
    ASSERT_TRUE(wake.isValid());
    EXPECT_FALSE(readable(wake, 0));
    EXPECT_FALSE(wake.take());
    std::thread giver([&] {
        for (int i = 0; i < 1000; ++i) {
            wake.wake();
        }
    });
    // Joined first, so all 1000 wakes precede the one take() that must clear them.
    giver.join();
    EXPECT_TRUE(readable(wake, 1000));
    EXPECT_TRUE(wake.take());
    EXPECT_FALSE(readable(wake, 0));
    EXPECT_FALSE(wake.take());
    // Taking must not use up the object: a later wake shows again.
    wake.wake();
    EXPECT_TRUE(readable(wake, 1000));
}

}  // namespace
