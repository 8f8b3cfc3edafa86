/*
 * Numbers nothrow allocations from 0 and returns null for the one whose number equals the armed
 * target.
 */
#include "tests/app/NothrowNewCountdown.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<long> allocations{0};
std::atomic<long> failAt{-1};

}  // namespace

namespace nothrowNew {

void failAfter(int successes) {
    // With 5 made so far, failAfter(2) arms index 7: two more succeed, the third fails.
    failAt = allocations.load() + successes;
}
void disarm() {
    failAt = -1;
}
long count() {
    return allocations.load();
}

}  // namespace nothrowNew

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    const long index = allocations.fetch_add(1);
    long expected = index;
    // Matching also disarms, so concurrent callers cannot both fail.
    if (failAt.compare_exchange_strong(expected, -1)) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* pointer, const std::nothrow_t& /*tag*/) noexcept {
    ::operator delete(pointer);
}
