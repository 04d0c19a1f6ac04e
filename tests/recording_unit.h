// A unit held in memory for tests of the reading and writing statements: it
// keeps every record written (and whether the last one was left open), and
// hands out the records it was given for reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/units.h"

namespace testing_support {

class RecordingUnit final : public rt::Unit {
  public:
    RecordingUnit() = default;
    explicit RecordingUnit(std::vector<std::string> input) : input_(std::move(input)) {}

    int read_record(std::string_view& rec) override {
        if (next_ >= input_.size()) return rt::kStatusEnd;
        rec = input_[next_++];
        return 0;
    }
    bool at_end() override { return next_ >= input_.size(); }
    int write_record(std::string_view rec, bool advance = true) override {
        records.emplace_back(rec);
        last_open = !advance;
        return 0;
    }
    std::string_view file_name() const override { return "recording"; }

    std::vector<std::string> records;  // written
    bool last_open = false;            // the last record was written without its line end
    std::size_t read_count() const { return next_; }

  private:
    std::vector<std::string> input_;
    std::size_t next_ = 0;
};

}  // namespace testing_support
