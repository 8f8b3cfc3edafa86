#pragma once

#include <cstdint>

// Counts heap allocations through malloc and its kin, which the C++ operators new come down to
// and so do C libraries': what a real-time path could allocate, whoever asks. The executable
// that links it takes over malloc; in a sanitizer build, whose runtime owns malloc, the count
// comes from the runtime's allocation hook instead.
namespace test_support {

// Every thread's allocations, from armMallocCount on.
void armMallocCount();
// Allocations since armMallocCount, which it disarms.
int64_t disarmMallocCount();

// A marked thread's allocations, from its marking on: for a thread that is not the test's own,
// such as an audio thread, which marks itself from a hook it calls. Any thread; allocates
// nothing.
void markThisThread() noexcept;
// The marked threads' allocations since the last reset.
int64_t markedThreadAllocations();
void resetMarkedThreadAllocations();

}  // namespace test_support
