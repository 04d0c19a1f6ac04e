// The item lists of reading and writing statements: each item is an integer,
// a real, a double-precision real or a text, alone or as a run of consecutive
// elements of a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/text.h"

namespace rt {

// A writable text of a length known only at run time (a table entry, a slice).
struct TextRef {
    char* ptr;
    std::size_t len;
};

struct Item {
    enum class Kind : std::uint8_t { Int, Real, Double, Text };

    Kind kind;
    void* ptr;          // first element
    std::size_t count;  // elements in the run
    std::size_t len;    // length of one text element (texts only)

    // Scalars.  Reading statements write through the same pointers, so an
    // item made from a value passed for reading must name a variable.
    Item(const std::int32_t& v) : kind(Kind::Int), ptr(const_cast<std::int32_t*>(&v)), count(1), len(0) {}
    Item(const float& v) : kind(Kind::Real), ptr(const_cast<float*>(&v)), count(1), len(0) {}
    Item(const double& v) : kind(Kind::Double), ptr(const_cast<double*>(&v)), count(1), len(0) {}
    Item(std::string_view s) : kind(Kind::Text), ptr(const_cast<char*>(s.data())), count(1), len(s.size()) {}
    Item(const char* s) : Item(std::string_view(s)) {}
    Item(TextRef t) : kind(Kind::Text), ptr(t.ptr), count(1), len(t.len) {}
    template <std::size_t N>
    Item(const Text<N>& t) : kind(Kind::Text), ptr(const_cast<char*>(t.data())), count(1), len(N) {}

    // Runs of consecutive elements.
    Item(std::span<const std::int32_t> s)
        : kind(Kind::Int), ptr(const_cast<std::int32_t*>(s.data())), count(s.size()), len(0) {}
    Item(std::span<std::int32_t> s) : Item(std::span<const std::int32_t>(s)) {}
    Item(std::span<const float> s) : kind(Kind::Real), ptr(const_cast<float*>(s.data())), count(s.size()), len(0) {}
    Item(std::span<float> s) : Item(std::span<const float>(s)) {}
    Item(std::span<const double> s)
        : kind(Kind::Double), ptr(const_cast<double*>(s.data())), count(s.size()), len(0) {}
    Item(std::span<double> s) : Item(std::span<const double>(s)) {}
    template <std::size_t N>
    Item(std::span<const Text<N>> s)
        : kind(Kind::Text), ptr(const_cast<Text<N>*>(s.data())), count(s.size()), len(N) {
        static_assert(sizeof(Text<N>) == N, "a run of texts must be contiguous");
    }
    template <std::size_t N>
    Item(std::span<Text<N>> s) : Item(std::span<const Text<N>>(s)) {}

    // Element k (from 0) of the run.
    std::int32_t& int_at(std::size_t k) const { return static_cast<std::int32_t*>(ptr)[k]; }
    float& real_at(std::size_t k) const { return static_cast<float*>(ptr)[k]; }
    double& double_at(std::size_t k) const { return static_cast<double*>(ptr)[k]; }
    char* text_at(std::size_t k) const { return static_cast<char*>(ptr) + k * len; }
};

using Items = std::span<const Item>;

}  // namespace rt
