#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace platform {

// A fixed-size single-producer single-consumer queue: one thread pushes, one other pops, and
// neither waits, locks or allocates. Each side owns its own index and publishes it with a
// release store that the other side reads with an acquire load, so an element is complete
// before the consumer can see it (and ThreadSanitizer can follow it, which it cannot through
// a queue built on standalone fences).
template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                  "the capacity is a power of two");

  public:
    // False, with nothing stored, when the queue is full. The producer thread only.
    bool push(const T& value) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity) {
            return false;
        }
        slots_[tail & (Capacity - 1)] = value;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // True while a push would fail. The producer thread only.
    bool full() const noexcept {
        return tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire) ==
               Capacity;
    }

    // How many values were ever pushed: a change tells that something came. The producer
    // thread only.
    std::size_t pushed() const noexcept { return tail_.load(std::memory_order_relaxed); }

    // False, with out untouched, when the queue is empty. The consumer thread only.
    bool pop(T& out) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) {
            return false;
        }
        out = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    // The two indices live on cache lines of their own, so the two threads do not share one.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::array<T, Capacity> slots_{};
};

}  // namespace platform
