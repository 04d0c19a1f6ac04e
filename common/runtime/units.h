// Units: the numbered connections to files, the console and texts held in
// memory, with the file statements (open, close, rewind, step back, exists,
// at end of file) and the record-level reading and writing that every
// statement walks over.
//
// Records are lines without their line end.  Written records end in CR LF on
// files; on reading, a LF ends a record and a CR just before it is dropped; a
// last line without a line end is a record too.  Console records end in LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/platform/platform.h"

namespace rt {

// Error numbers of the statements.  The first five are those the model's
// users know; the others cover failures of the platform.  The system's
// failures keep the platform layer's numbers.
enum ErrorNumber : int {
    kErrPermission = platform::kErrPermission,    // permission to access file denied
    kErrEndOfFile = 24,                           // end of file during read
    kErrNotFound = platform::kErrNotFound,        // file not found
    kErrOpenFailure = platform::kErrOpenFailure,  // open failure
    kErrSyntax = 59,                              // free-format read syntax error
    kErrWrite = platform::kErrWrite,              // write failure (for instance a full disk)
    kErrRead = platform::kErrRead,                // read failure reported by the operating system
    kErrNotConnected = 62, // unit not connected to a file
    kErrRecordOverflow = 63, // write beyond the end of a text held in memory
    kErrNoMemory = 64,     // not enough memory for a table
    kErrTableExists = 65,  // the table exists already
};
constexpr int kStatusEnd = -1;  // end of file (or of the text) met

const char* error_description(int error);

using platform::OpenFor;
using platform::OpenStatus;
using platform::SystemFile;
// Replace: a unit that builds a new content for its file puts it in the
// file's place; on any other unit it is the same as Keep.
enum class CloseStatus { Keep, Delete, Replace };

class Unit {
  public:
    virtual ~Unit() = default;

    // Next record for reading: 0, kStatusEnd at end of file, or an error.
    virtual int read_record(std::string_view& rec) = 0;
    // True when no further record can be read; the position is not changed.
    // A failing read of the file is not its end: the next read reports it.
    virtual bool at_end() = 0;
    // One record written; `advance` false leaves the line open (console
    // prompts only; files always end the record).
    virtual int write_record(std::string_view rec, bool advance = true) = 0;
    virtual int step_back() { return 0; }
    virtual int rewind() { return 0; }
    virtual int flush() { return 0; }
    // The end of the connection, after the last flush: Delete removes the
    // file (and syncs its folder); a unit that builds a new content for its
    // file puts it in place on Replace.
    virtual int end_connection(CloseStatus status);

    // The file's name as the program gave it, for error reports.
    virtual std::string_view file_name() const = 0;
    int number() const { return number_; }
    void set_number(int n) { number_ = n; }

  private:
    int number_ = 0;
};

// A text held in memory, read or written as one record.
class InternalUnit final : public Unit {
  public:
    explicit InternalUnit(std::string_view text) : read_(text) {}
    InternalUnit(char* buffer, std::size_t length) : out_(buffer), out_len_(length) {}

    int read_record(std::string_view& rec) override;
    bool at_end() override { return consumed_; }
    int write_record(std::string_view rec, bool advance = true) override;
    std::string_view file_name() const override { return "internal text"; }

  private:
    std::string_view read_;
    char* out_ = nullptr;
    std::size_t out_len_ = 0;
    bool consumed_ = false;
};

// The process's console and its connected units.
struct IoContext {
    std::istream* in = nullptr;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    std::string workdir;  // folder that relative paths start from; empty: the process's own
};

// Starts the I/O of a run: closes every unit still connected (keeping its
// file) and connects the console to the given streams.
void io_start(std::istream& in, std::ostream& out, std::ostream& err, std::string workdir = {});
IoContext& io();

// Standard input (unit 5 and the default input unit) and standard output
// (unit 6 and the default output unit).
Unit& console_in();
Unit& console_out();
constexpr int kConsoleIn = 5;
constexpr int kConsoleOut = 6;

// The unit of a number; an unconnected number gives a unit on which every
// statement fails with kErrNotConnected.
Unit& unit(int number);
bool is_connected(int number);

// A path as the operating system sees it: trailing blanks dropped, each
// backslash a folder separator, relative to the run's working folder.
std::string os_path(std::string_view path);

// How much of an input a run reads at most: `bytes` of the file, and no
// line (a record with its line end, where it has one) longer than `line`
// bytes.  A file is read within the limit its open gives, so that a file of
// any size costs a run no more time or memory than a legal one: a file
// larger than `limit.bytes` stops the run at its open, and a read that would
// go beyond either limit (a file that grew, a line without end) stops it
// there, with a message naming the file and its size (exit status 0: the
// file was read as far as the run reads it; no statement failed).  A file of
// exactly `bytes`, and a line of exactly `line` (the last one with or
// without its line end), are read.
struct ReadLimit {
    std::uint64_t bytes;
    std::uint64_t line;
};
// A file read beyond the limit its open gave: what the run's stop says of
// it (the file, its size and the limit).
struct BeyondLimit {
    std::string what;
};
// While one lives, a file read beyond its limit throws BeyondLimit, saying
// nothing, in place of stopping the run: for a reader that must say more
// before it stops.
class LimitsAsFailures {
  public:
    LimitsAsFailures();
    ~LimitsAsFailures();
    LimitsAsFailures(const LimitsAsFailures&) = delete;
    LimitsAsFailures& operator=(const LimitsAsFailures&) = delete;
};
// The stop on such a file: "Program aborted: " and what (exit status 0).
[[noreturn]] void stop_beyond_limit(const BeyondLimit& beyond);
// A small input, a file of a few lines (the event file, the optimiser's
// files, an override): read no further than 1 MiB.
constexpr ReadLimit kSmallFileLimit{std::uint64_t{1} << 20, std::uint64_t{1} << 20};

// File statements.  The plain forms end the run with a run-time error stop on
// failure; the status forms return 0 or the error number.  Every open names
// the limit its file is read within.
int open_status(int number, std::string_view path, OpenStatus status, ReadLimit limit,
                OpenFor purpose = OpenFor::Reading);
void open_file(int number, std::string_view path, OpenStatus status, ReadLimit limit,
               OpenFor purpose = OpenFor::Reading);
// Opens, as open_file with status Unknown does, a file the run does not read
// but deletes (a close with Delete): nothing of it is read, whatever its size.
void open_to_delete(int number, std::string_view path);
// The run-time error stop of a failed statement on the file at `path` as
// unit `number`, whether or not that unit is connected to it now (the same
// report as rt::run_time_error_stop).
[[noreturn]] void file_error_stop(int error, int number, std::string_view path, std::string_view advice = {});
// Connects a unit that discards what is written and reads as an empty file.
void open_null(int number, std::string_view name);
int close_status(int number, CloseStatus status = CloseStatus::Keep);
void close_unit(int number, CloseStatus status = CloseStatus::Keep);
void rewind_unit(int number);
void step_back(int number);
bool at_end_of_file(int number);
bool file_exists(std::string_view path);  // a folder is not a file
// The size in bytes of the file that unit `number` has open, as it stands
// now; 0 where the unit has no file or its size cannot be had.
std::uint64_t size_of_connected_file(int number);
// Writes what every connected unit still holds; a unit that cannot take it
// ends the run with a run-time error stop.
void flush_all_units();
// Flushes and closes every connected unit as a close with Keep does (a
// report takes its place); a unit that cannot take its records, or whose
// ending fails, ends the run with a run-time error stop.  When a run ends.
void close_every_unit();
// Flushes and closes every connected unit in the same way, whatever fails;
// when a run ends or stops.
void close_all_units();

// Ends the run with a run-time error stop when `status` is an error or end
// of file; returns otherwise.
void check_status(int status, Unit& u);

}  // namespace rt
