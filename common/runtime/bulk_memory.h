// Large blocks of memory (file windows, per-cell and attribute tables) mapped
// on their own, aligned to and advised for huge pages: on some machines
// faulting fresh memory in 4 KiB page by page, and walking it through 4 KiB
// pages, costs more than the work done in it.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace rt {

// At least `bytes` bytes, zero-filled when `zero` is set; throws
// std::bad_alloc.
void* bulk_allocate(std::size_t bytes, bool zero = true);
void bulk_free(void* p, std::size_t bytes) noexcept;

// An allocator for tables that may grow large.
template <class T>
struct BulkAllocator {
    using value_type = T;
    BulkAllocator() = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) {}  // NOLINT
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(bulk_allocate(n * sizeof(T), false));  // the table constructs its elements
    }
    void deallocate(T* p, std::size_t n) noexcept { bulk_free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BulkAllocator<U>&) const {
        return true;
    }
};

// A byte buffer owned by one holder.
class BulkBuffer {
  public:
    BulkBuffer() = default;
    // Uninitialised bytes.
    explicit BulkBuffer(std::size_t bytes) : p_(static_cast<char*>(bulk_allocate(bytes, false))), n_(bytes) {}
    BulkBuffer(BulkBuffer&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    BulkBuffer& operator=(BulkBuffer&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
            n_ = std::exchange(o.n_, 0);
        }
        return *this;
    }
    ~BulkBuffer() { reset(); }
    void reset() noexcept {
        bulk_free(p_, n_);
        p_ = nullptr;
        n_ = 0;
    }
    char* get() const { return p_; }
    std::size_t size() const { return n_; }

  private:
    char* p_ = nullptr;
    std::size_t n_ = 0;
};

}  // namespace rt
