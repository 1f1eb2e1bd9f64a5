// The global operator new and delete of every benchmark program: malloc and free, with a count
// of the allocations per thread. The counter is thread-local, so counting costs no shared
// cache line and the threads of a contended benchmark do not disturb each other through it.
#include "CountingAllocator.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace vesk_bench {
namespace {

thread_local uint64_t t_allocations = 0;
thread_local int64_t t_live_bytes = 0;
thread_local int64_t t_peak_bytes = 0;

void Track(void* p) {
    ++t_allocations;
    t_live_bytes += static_cast<int64_t>(malloc_usable_size(p));
    if (t_live_bytes > t_peak_bytes) t_peak_bytes = t_live_bytes;
}

void Free(void* p) {
    if (p == nullptr) return;
    t_live_bytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

void* Allocate(std::size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    Track(p);
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size != 0 ? size : 1) + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded);
    if (p == nullptr) throw std::bad_alloc();
    Track(p);
    return p;
}

}  // namespace

uint64_t ThreadAllocations() {
    return t_allocations;
}

int64_t ThreadLiveBytes() {
    return t_live_bytes;
}

int64_t ThreadPeakBytes() {
    return t_peak_bytes;
}

void ResetThreadPeakBytes() {
    t_peak_bytes = t_live_bytes;
}

}  // namespace vesk_bench

using vesk_bench::Allocate;
using vesk_bench::AllocateAligned;
using vesk_bench::Free;

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}

void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Free(p);
}
