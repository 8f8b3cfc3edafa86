// Proves the failure paths of State::mint and State::copy: this executable replaces the global
// operator new and delete so that the Nth nothrow allocation can be made to fail, and records
// which of the nothrow allocations are released, in which order.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "model/State.h"
#include "tests/support/LogCapture.h"

namespace {

// Fixed storage only: the replaced operators must not allocate. The tests run on one thread.
struct AllocationRecord {
    // Gates only the counting and failing of allocations. Releases are recorded even when this is
    // false, so a state may be destroyed after disarm and still be followed.
    bool armed = false;
    // Zero never matches, because attempts is already 1 at the first comparison.
    int failAt = 0;  // the attempt, counted from 1, that fails
    int attempts = 0;
    std::array<void*, 64> made{};
    std::array<bool, 64> live{};
    int madeCount = 0;
    std::array<int, 64> released{};  // indices into made, counted from 1, in release order
    int releasedCount = 0;
};

// Operator new can run while other globals are still being constructed, so the record must be
// ready before any dynamic initialisation; constinit makes the compiler enforce that.
constinit AllocationRecord record;

// malloc(0) may return null, which callers would take for a failed allocation, so a size of zero
// asks for one byte.
void* allocate(std::size_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

// Throwing allocations are neither counted nor failed, even while armed, so strings and vectors
// that use them do not shift the numbering of the attempts.
void* allocateOrThrow(std::size_t size) {
    void* memory = allocate(size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void* allocateNothrow(std::size_t size) {
    if (!record.armed) {
        return allocate(size);
    }
    // Counted before the comparison, so a failed attempt is included and attempts equals failAt
    // when nothing more is tried afterwards.
    ++record.attempts;
    if (record.attempts == record.failAt) {
        return nullptr;
    }
    void* memory = allocate(size);
    if (memory != nullptr && record.madeCount < static_cast<int>(record.made.size())) {
        const auto index = static_cast<std::size_t>(record.madeCount++);
        record.made[index] = memory;
        record.live[index] = true;
    }
    return memory;
}

void release(void* memory) {
    // malloc may hand out a freed address again, so one address can stand in several entries. The
    // live flag rules out the entries already released. Null skips the search, and free ignores
    // it.
    for (int i = record.madeCount - 1; memory != nullptr && i >= 0; --i) {
        const auto index = static_cast<std::size_t>(i);
        if (record.made[index] == memory && record.live[index]) {
            record.live[index] = false;
            if (record.releasedCount < static_cast<int>(record.released.size())) {
                // Only successful allocations enter made, but since the tests expect the failure
                // to be the last attempt, i + 1 is also the number of the attempt.
                record.released[static_cast<std::size_t>(record.releasedCount++)] = i + 1;
            }
            break;
        }
    }
    std::free(memory);
}

}  // namespace

// Replacements for the global operators must lie outside any namespace. Every form of new gets its
// memory from malloc and every form of delete ends in free, so any pairing of them matches.
void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNothrow(size);
}
// An ordinary delete expression ends here or in the sized form even when the object came from
// nothrow new, so the plain forms have to search the record too.
void operator delete(void* memory) noexcept {
    release(memory);
}
void operator delete[](void* memory) noexcept {
    release(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    release(memory);
}

namespace {

using Lines = std::vector<std::string>;
using Order = std::vector<int>;

// Starts from an empty record, so counts and addresses from an earlier case cannot leak into this
// one. Call it immediately before the operation under test.
void arm(int failAt) {
    record = AllocationRecord{};
    record.failAt = failAt;
    record.armed = true;
}

void disarm() {
    record.armed = false;
}

int liveCount() {
    int count = 0;
    for (int i = 0; i < record.madeCount; ++i) {
        count += record.live[static_cast<std::size_t>(i)] ? 1 : 0;
    }
    return count;
}

Order releaseOrder() {
    return Order(record.released.begin(), record.released.begin() + record.releasedCount);
}

// Allocation n of a mint or copy: 1 state, 2 stack, then per row k (k = 0..3) 3 + 3k the row,
// 4 + 3k its simple ratio, 5 + 3k its composite ratio. A row releases simp, comp, then itself.
struct FailureCase {
    int failAt;
    Lines mintLines;
    Lines copyLines;
    Order released;
};

const Lines kStackMint{"In Stack + mint, allocation failed."};
const Lines kStackCopy{"In Stack - copy, allocation failed."};
const Lines kRowMint{"In Row + mint, allocation failed."};
const Lines kRowCopy{"In Row - copy, allocation failed."};
const Lines kRatioMint{"In Ratio + mint, allocation failed.", "In Row + mint, Ratio mint failed."};
const Lines kRatioCopy{"In Ratio - copy, allocation failed.", "In Row - copy, Ratio copy failed."};

// Failing at 8, the second row's composite ratio, releases that row's simple ratio 7 and the row
// 6, then the finished first row as 4, 5, 3, then the stack 2 and the state 1. Finished rows go
// newest first here, unlike in a whole state. A failing ratio logs two lines, its own and then its
// row's; a failure at 1 logs none.
const FailureCase kFailures[] = {
    {1, {}, {}, {}},
    {2, kStackMint, kStackCopy, {1}},
    {3, kRowMint, kRowCopy, {2, 1}},
    {4, kRatioMint, kRatioCopy, {3, 2, 1}},
    {5, kRatioMint, kRatioCopy, {4, 3, 2, 1}},
    {6, kRowMint, kRowCopy, {4, 5, 3, 2, 1}},
    {7, kRatioMint, kRatioCopy, {6, 4, 5, 3, 2, 1}},
    {8, kRatioMint, kRatioCopy, {7, 6, 4, 5, 3, 2, 1}},
    {9, kRowMint, kRowCopy, {7, 8, 6, 4, 5, 3, 2, 1}},
    {10, kRatioMint, kRatioCopy, {9, 7, 8, 6, 4, 5, 3, 2, 1}},
    {11, kRatioMint, kRatioCopy, {10, 9, 7, 8, 6, 4, 5, 3, 2, 1}},
    {12, kRowMint, kRowCopy, {10, 11, 9, 7, 8, 6, 4, 5, 3, 2, 1}},
    {13, kRatioMint, kRatioCopy, {12, 10, 11, 9, 7, 8, 6, 4, 5, 3, 2, 1}},
    {14, kRatioMint, kRatioCopy, {13, 12, 10, 11, 9, 7, 8, 6, 4, 5, 3, 2, 1}},
};

// A whole state releases its stack, rows 1 to 4, then itself.
const Order kWholeStateRelease{2, 4, 5, 3, 7, 8, 6, 10, 11, 9, 13, 14, 12, 1};

// Moves the source away from a fresh state: one push deep, with a factor of 3 set in row 2 that
// the cascade carries down to row 4. Call it while disarmed, or its allocations are counted.
std::unique_ptr<State> tunedSource() {
    auto source = State::mint();
    source->setBaseFreq(330.0);
    source->push();
    source->setCascade(true);
    source->setPrimePowerInRow(2, 3, 1);
    return source;
}

TEST(AllocationFailure, MintFailingAtEachAllocation) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(testing::Message() << "allocation " << c.failAt);
        LogCapture capture;
        // Armed only around the mint, so the capture's setup and the expectations below stay out
        // of the count.
        arm(c.failAt);
        auto state = State::mint();
        disarm();
        EXPECT_FALSE(state);
        EXPECT_EQ(record.attempts, c.failAt);  // nothing more is tried after a failure
        EXPECT_EQ(capture.lines(), c.mintLines);
        EXPECT_EQ(liveCount(), 0);
        EXPECT_EQ(releaseOrder(), c.released);
    }
}

TEST(AllocationFailure, CopyFailingAtEachAllocation) {
    auto source = tunedSource();
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(testing::Message() << "allocation " << c.failAt);
        LogCapture capture;
        arm(c.failAt);
        auto state = source->copy();
        disarm();
        EXPECT_FALSE(state);
        EXPECT_EQ(record.attempts, c.failAt);
        EXPECT_EQ(capture.lines(), c.copyLines);
        EXPECT_EQ(liveCount(), 0);
        EXPECT_EQ(releaseOrder(), c.released);
    }
    // Fourteen failed copies must leave the source as tunedSource made it.
    EXPECT_EQ(source->depth(), 1);
    EXPECT_EQ(source->compRatioInRow(4), "3 / 1");
}

TEST(AllocationFailure, WholeStateTakesFourteenAllocationsAndReleasesThemInOrder) {
    const auto source = tunedSource();
    for (bool copying : {false, true}) {
        SCOPED_TRACE(copying ? "copy" : "mint");
        LogCapture capture;
        // With no failure asked for, the count is 1 state + 1 stack + 4 rows of 3 = 14. A copy of
        // the pushed source takes no more than a mint.
        arm(0);
        auto state = copying ? source->copy() : State::mint();
        disarm();
        ASSERT_TRUE(state);
        EXPECT_EQ(record.attempts, 14);
        EXPECT_EQ(liveCount(), 14);
        // Runs after disarm, and the releases are still recorded.
        state.reset();
        EXPECT_EQ(liveCount(), 0);
        EXPECT_EQ(releaseOrder(), kWholeStateRelease);
        EXPECT_TRUE(capture.lines().empty());
    }
}

}  // namespace
