/*
 * Counts allocation requests by passing each through note(), which feeds two independent counters:
 * one for all threads while armed, one for threads that marked themselves. The calls reach note()
 * from a sanitizer hook or from replacements of the C allocation functions, depending on the
 * build. Both counters are atomic, since any thread may allocate.
 */
#include "tests/support/MallocCounter.h"

#include <atomic>
#include <cstddef>

namespace {

// These are constant-initialised, so note() can already use them for allocations made by static
// constructors.
std::atomic<bool> armed{false};
std::atomic<int64_t> count{0};
std::atomic<int64_t> markedCount{0};
thread_local bool marked = false;

// Runs inside malloc itself, so it must not allocate: that would call it again without end. One
// request can raise both counters.
void note() noexcept {
    if (marked) {
        markedCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (armed.load(std::memory_order_relaxed)) {
        count.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

namespace test_support {

void armMallocCount() {
    // Zeroed before arming; the other way round, an allocation in between would be lost.
    count.store(0);
    armed.store(true);
}

int64_t disarmMallocCount() {
    armed.store(false);
    return count.load();
}

void markThisThread() noexcept {
    marked = true;
}

int64_t markedThreadAllocations() {
    return markedCount.load();
}

void resetMarkedThreadAllocations() {
    markedCount.store(0);
}

}  // namespace test_support

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' own hook, called for every allocation of the program's.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

// Only counts; the runtime does the allocating.
void mallocHook(const volatile void*, std::size_t) {
    note();
}
void freeHook(const volatile void*) {}

// Before main, so that no allocation of a test passes uncounted.
[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);

}  // namespace
#else
// glibc's own entry points, which the replacements hand every request to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);

void* malloc(std::size_t size) noexcept {
    note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    note();
    return __libc_calloc(count, size);
}
// Counts one per call, even when the block shrinks or stays where it is.
void* realloc(void* memory, std::size_t size) noexcept {
    note();
    return __libc_realloc(memory, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    note();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    note();
    return __libc_memalign(alignment, size);
}
// Reports failure through its return value, unlike the others, which return a null pointer.
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    note();
    *out = __libc_memalign(alignment, size);
    return *out == nullptr ? 12 : 0;  // ENOMEM
}
// Not counted, but replaced as well, so that blocks go back to the allocator they came from.
void free(void* memory) noexcept {
    __libc_free(memory);
}
}
#endif
