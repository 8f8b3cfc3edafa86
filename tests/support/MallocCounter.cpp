#include "tests/support/MallocCounter.h"

#include <atomic>
#include <cstddef>

namespace {

std::atomic<bool> armed{false};
std::atomic<int64_t> count{0};

[[maybe_unused]] void note() {
    if (armed.load(std::memory_order_relaxed)) {
        count.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

namespace test_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
bool mallocCountAvailable() {
    return false;
}
#else
bool mallocCountAvailable() {
    return true;
}
#endif

void armMallocCount() {
    count.store(0);
    armed.store(true);
}

int64_t disarmMallocCount() {
    armed.store(false);
    return count.load();
}

}  // namespace test_support

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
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
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    note();
    *out = __libc_memalign(alignment, size);
    return *out == nullptr ? 12 : 0;  // ENOMEM
}
void free(void* memory) noexcept {
    __libc_free(memory);
}
}
#endif
