// Tables of the model state: indexed from 1, an extent fixed when the table is
// created, and a record of whether it exists yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "runtime/bulk_memory.h"

namespace state {

// Tests set this to make the n-th following table creation fail (1 = the next
// one), as an exhausted memory would; -1 leaves creation alone.
inline constinit std::int64_t fail_creation_countdown = -1;

// Table storage: large tables come from bulk memory.
template <class T>
using Storage = std::vector<T, rt::BulkAllocator<T>>;

namespace detail {
// Elements of a table of the given extents, or an allocation failure when the
// table is larger than any storage can hold: such a size is refused before
// any memory is asked for.  Extents below zero count as zero.
template <class T>
std::size_t checked_size(std::int64_t n1, std::int64_t n2 = 1) {
    if (fail_creation_countdown > 0 && --fail_creation_countdown == 0) {
        fail_creation_countdown = -1;
        throw std::bad_alloc();
    }
    if (n1 < 0) n1 = 0;
    if (n2 < 0) n2 = 0;
    const std::uint64_t cap = Storage<T>().max_size();
    if (n2 != 0 && static_cast<std::uint64_t>(n1) > cap / static_cast<std::uint64_t>(n2)) throw std::bad_alloc();
    return static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2);
}
}  // namespace detail

template <class T>
class Table {
  public:
    Table() = default;

    bool exists() const { return exists_; }
    // Creates the table with every element zero (texts blank); throws
    // std::bad_alloc when it cannot be created.
    void create(std::int64_t extent) {
        Storage<T> v(detail::checked_size<T>(extent));
        v_.swap(v);
        exists_ = true;
    }

    std::int64_t extent() const { return static_cast<std::int64_t>(v_.size()); }
    T& operator()(std::int64_t i) { return v_[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(std::int64_t i) const { return v_[static_cast<std::size_t>(i - 1)]; }

    // Elements i to j (from 1, inclusive) as one run.
    std::span<T> slice(std::int64_t i, std::int64_t j) {
        return j < i ? std::span<T>() : std::span<T>(v_.data() + (i - 1), static_cast<std::size_t>(j - i + 1));
    }
    std::span<const T> slice(std::int64_t i, std::int64_t j) const {
        return j < i ? std::span<const T>()
                     : std::span<const T>(v_.data() + (i - 1), static_cast<std::size_t>(j - i + 1));
    }
    std::span<T> all() { return std::span<T>(v_); }
    std::span<const T> all() const { return std::span<const T>(v_); }

  private:
    Storage<T> v_;
    bool exists_ = false;
};

// A table that exists from the program's start with its N elements, held in
// place: constant at start, so that a model state holding one is made before
// any object that another file makes at static start.
template <class T, std::size_t N>
class FixedTable {
  public:
    static constexpr bool exists() { return true; }
    static constexpr std::int64_t extent() { return static_cast<std::int64_t>(N); }
    T& operator()(std::int64_t i) { return v_[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(std::int64_t i) const { return v_[static_cast<std::size_t>(i - 1)]; }

  private:
    T v_[N];
};

// A two-index table T(i, j) with extents (n1, n2); the first index runs
// fastest in storage, so column(j) is the run T(1..n1, j).
template <class T>
class Table2 {
  public:
    Table2() = default;

    bool exists() const { return exists_; }
    void create(std::int64_t n1, std::int64_t n2) {
        Storage<T> v(detail::checked_size<T>(n1, n2));
        v_.swap(v);
        n1_ = n1 < 0 ? 0 : n1;
        n2_ = n2 < 0 ? 0 : n2;
        exists_ = true;
    }

    std::int64_t extent1() const { return n1_; }
    std::int64_t extent2() const { return n2_; }
    T& operator()(std::int64_t i, std::int64_t j) { return v_[index(i, j)]; }
    const T& operator()(std::int64_t i, std::int64_t j) const { return v_[index(i, j)]; }
    std::span<T> column(std::int64_t j) { return std::span<T>(v_.data() + index(1, j), static_cast<std::size_t>(n1_)); }
    std::span<const T> column(std::int64_t j) const {
        return std::span<const T>(v_.data() + index(1, j), static_cast<std::size_t>(n1_));
    }
    std::span<T> all() { return std::span<T>(v_); }

  private:
    std::size_t index(std::int64_t i, std::int64_t j) const {
        return static_cast<std::size_t>((j - 1) * n1_ + (i - 1));
    }
    Storage<T> v_;
    std::int64_t n1_ = 0, n2_ = 0;
    bool exists_ = false;
};

}  // namespace state

namespace state {

// A group of tables created together: passed over whole when its first table
// (the guard) exists; otherwise its tables are created one after another and
// the first failure ends the group and runs its failure action, which ends
// the run.
struct TableGroup {
    bool (*guard_exists)();
    void (*create)();      // creates the members in order; throws std::bad_alloc
    void (*on_failure)();  // [[noreturn]] in every group of the system
    void (*after)() = nullptr;  // what follows a creation that was not passed over
};

// Returns true when the group was created, false when it was passed over.
inline bool create_group(const TableGroup& g) {
    if (g.guard_exists()) return false;
    bool failed = false;
    try {
        g.create();
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) g.on_failure();
    if (g.after) g.after();
    return true;
}

}  // namespace state
