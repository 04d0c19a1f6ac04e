#include "runtime/bulk_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace rt {

namespace {
// Blocks from this size on are aligned to, and advised for, huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void* bulk_allocate(std::size_t bytes, bool zero) {
    if (bytes >= kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        if (rounded >= bytes) {
            if (void* p = std::aligned_alloc(kHugePage, rounded)) {
                ::madvise(p, rounded, MADV_HUGEPAGE);  // advice only: its failure changes nothing
                if (zero) std::memset(p, 0, bytes);
                return p;
            }
        }
        throw std::bad_alloc();
    }
    void* p = zero ? std::calloc(bytes > 0 ? bytes : 1, 1) : std::malloc(bytes > 0 ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void bulk_free(void* p) noexcept { std::free(p); }

}  // namespace rt
