#include "runtime/bulk_memory.h"

#include <cstdlib>

#include "runtime/platform/platform.h"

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
    void* p = platform::map_memory(size, kHugePage);
    if (!p) throw std::bad_alloc();
    return p;  // fresh mappings are zero-filled
}

void bulk_free(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kHugePage)
        std::free(p);
    else
        platform::unmap_memory(p, rounded_up(bytes));
}

}  // namespace rt
