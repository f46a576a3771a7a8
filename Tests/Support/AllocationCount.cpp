/*
 * Replaces the binary's global operator new and delete: new counts calls atomically while counting
 * is on, from any thread, and allocates with malloc, which the deletes pair with free.
 */
#include "Support/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (counting)
        ++allocations;
    // A zero-byte request is rounded up to one byte, so each new returns a distinct non-null
    // block.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace velto::test::AllocationCount {

void start() {
    allocations = 0;
    counting = true;
}

long stop() {
    counting = false;
    return allocations.load();
}

bool isCounting() {
    return counting;
}

} // namespace velto::test::AllocationCount
