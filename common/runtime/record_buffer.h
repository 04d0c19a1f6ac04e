// The record under construction of a writing statement: a grow-only buffer
// that fields are written into in place.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace rt {

class RecordBuffer {
  public:
    // n more characters at the end of the record, not yet set.
    char* extend(std::size_t n) {
        if (size_ + n > capacity_) grow(size_ + n);
        char* p = data_.get() + size_;
        size_ += n;
        return p;
    }
    void append(std::string_view s) {
        if (!s.empty()) std::memcpy(extend(s.size()), s.data(), s.size());
    }
    void append(char c, std::size_t n) {
        if (n > 0) std::memset(extend(n), c, n);
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_.get(), size_}; }

  private:
    void grow(std::size_t need) {
        std::size_t cap = capacity_ < 256 ? 256 : capacity_ * 2;
        while (cap < need) cap *= 2;
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = cap;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace rt
