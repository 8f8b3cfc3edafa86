// Proves that the real-time path allocates nothing: this executable replaces the global
// operator new and counts the allocations made on a thread that the output's slice hook
// marked as the audio thread, while notes are rendered and slices pumped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "audio/Generator.h"
#include "platform/AudioOutput.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackTestServer.h"

namespace {

thread_local bool onAudioThread = false;
std::atomic<long> audioThreadAllocations{0};
std::atomic<long> slicesMarked{0};

void* allocate(std::size_t size) {
    if (onAudioThread) {
        audioThreadAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc(size == 0 ? 1 : size);
}

void markAudioThread(const float*, const float*, uint32_t) noexcept {
    onAudioThread = true;
    slicesMarked.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void* operator new(std::size_t size) {
    void* memory = allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

class RealTimeAllocation : public ::testing::TestWithParam<const char*> {};

TEST_P(RealTimeAllocation, NothingIsAllocatedOnTheAudioThread) {
    JackTestServer server;
    if (std::string(GetParam()) == "jack") {
        ASSERT_TRUE(server.start(44100, 64));
    }
    resetRingState();
    setenv("JUSTKEYS_AUDIO", GetParam(), 1);
    Generator gen;
    gen.setup();
    slicesMarked = 0;
    audioThreadAllocations = 0;
    platform::setSliceHookForTests(markAudioThread);
    ASSERT_TRUE(gen.startGen());
    for (int note = 0; note < 20; ++note) {
        gen.render(220.0 + 10.0 * note);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    unsetenv("JUSTKEYS_AUDIO");
    EXPECT_GT(slicesMarked.load(), 20);
    EXPECT_EQ(audioThreadAllocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(OnEachOutput, RealTimeAllocation, ::testing::Values("null", "jack"));

}  // namespace
