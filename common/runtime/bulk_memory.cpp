#include "runtime/bulk_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace rt {

namespace {

// Blocks from this size on are mapped on their own, aligned to and advised
// for huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t rounded_up(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* bulk_allocate(std::size_t bytes, bool zero) {
    if (bytes < kHugePage) {
        void* p = zero ? std::calloc(bytes > 0 ? bytes : 1, 1) : std::malloc(bytes > 0 ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const std::size_t size = rounded_up(bytes);
    if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
    // Map one huge page more than needed and give back the unaligned ends.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE);  // advice only: its failure changes nothing
    return p;  // fresh mappings are zero-filled
}

void bulk_free(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kHugePage)
        std::free(p);
    else
        ::munmap(p, rounded_up(bytes));
}

}  // namespace rt
