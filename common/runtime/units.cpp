#include "runtime/units.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>

#include "runtime/bulk_memory.h"
#include "runtime/platform/platform.h"
#include "runtime/stops.h"
#include "runtime/text.h"
#include "runtime/unit_internals.h"

namespace rt {

const char* error_description(int error) {
    switch (error) {
        case kStatusEnd:
        case kErrEndOfFile: return "end of file during read";
        case kErrPermission: return "permission to access file denied";
        case kErrNotFound: return "file not found";
        case kErrOpenFailure: return "open failure";
        case kErrSyntax: return "free-format read syntax error";
        case kErrWrite: return "write failure";
        case kErrRead: return "read failure";
        case kErrNotConnected: return "unit not connected";
        case kErrRecordOverflow: return "record beyond the end of a text in memory";
        case kErrNoMemory: return "not enough memory for a table";
        case kErrTableExists: return "table already exists";
        default: return "input or output failure";
    }
}

namespace {
// How many LimitsAsFailures live.
constinit int g_limits_as_failures = 0;
}  // namespace

LimitsAsFailures::LimitsAsFailures() { ++g_limits_as_failures; }
LimitsAsFailures::~LimitsAsFailures() { --g_limits_as_failures; }

void stop_beyond_limit(const BeyondLimit& beyond) { stop_with_message("Program aborted: " + beyond.what); }

namespace {

using platform::kNoFile;
using platform::write_all;

// How far a file that is no input (a rewrite's own new content) is read:
// no limit but the system's.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr ReadLimit kNoLimits{kNoLimit, kNoLimit};

// ---------------------------------------------------------------------------
// Units over files.  Records are read through a window of the file held in
// memory (a few MiB, grown only for a record longer than it) and handed out
// as views into it, valid until the next statement on the unit; a file of
// any size is read in large blocks without being held whole.  Written
// records collect in a buffer that goes to the file in large blocks.

class FileUnit final : public Unit {
  public:
    FileUnit(SystemFile fd, std::string name, bool writable, bool owns = true, ReadLimit limit = kNoLimits)
        : fd_(fd), name_(std::move(name)), writable_(writable), owns_(owns), limit_(limit) {}
    ~FileUnit() override {
        if (owns_) platform::close_file(fd_);
    }

    int read_record(std::string_view& rec) override {
        if (writing_) return kStatusEnd;
        reach_back();
        for (;;) {
            const std::size_t rel = static_cast<std::size_t>(pos_ - win_off_);
            const char* base = win_.get();
            if (rel < win_len_) {
                const char* nl = static_cast<const char*>(std::memchr(base + rel, '\n', win_len_ - rel));
                if (nl || file_end_) {
                    std::size_t end = nl ? static_cast<std::size_t>(nl - base) : win_len_;
                    const std::size_t next = nl ? end + 1 : win_len_;
                    if (next - rel > limit_.line) beyond_limit(true);
                    if (nl && end > rel && base[end - 1] == '\r') --end;
                    rec = std::string_view(base + rel, end - rel);
                    pos_ = win_off_ + next;
                    return 0;
                }
            } else if (file_end_) {
                at_eof_ = true;
                return kStatusEnd;
            }
            if (int s = refill(); s != 0) return s;
        }
    }

    bool at_end() override {
        if (writing_) return true;
        reach_back();
        if (pos_ - win_off_ < win_len_) return false;
        if (file_end_) return true;
        // A read that fails is not the end of the file: the next read
        // statement meets the failure and reports it.
        if (refill() != 0) return false;
        return win_len_ == 0;
    }

    int step_back() override {
        if (writing_) return 0;
        if (at_eof_) {  // back over the end of the file, not over a record
            at_eof_ = false;
            return 0;
        }
        if (pos_ == 0) return 0;
        // The record before the position ends at pos_ - 1 (its line feed, or
        // the file's last byte); it starts after the line feed before that.
        std::uint64_t p = pos_ - 1;
        while (p > 0) {
            char c = 0;
            if (!byte_at(p - 1, c)) return kErrRead;
            if (c == '\n') break;
            --p;
        }
        pos_ = p;
        return 0;
    }

    int rewind() override {
        const int s = flush();
        writing_ = false;
        drop_window(0);
        return s;
    }

    int write_record(std::string_view rec, bool /*advance*/) override {
        if (!writing_) {
            if (!writable_) return kErrPermission;
            // Records after the position of the first write are lost.
            if (const int s = platform::set_length(fd_, pos_); s != 0) return s;
            if (const int s = platform::set_position(fd_, pos_); s != 0) return s;
            drop_window(0);
            writing_ = true;
        }
        out_.append(rec);
        out_.append("\r\n", 2);
        if (out_.size() >= kFlushAt) return flush();
        return 0;
    }

    int flush() override {
        const int s = write_all(fd_, out_.data(), out_.size());
        out_.clear();
        return s;
    }

    std::string_view file_name() const override { return name_; }

    std::uint64_t size() const {
        std::uint64_t size = 0;
        return platform::size_of(fd_, size) ? size : 0;
    }

    // A file larger than its limit stops the run at its open.
    void check_size() const {
        std::uint64_t size = 0;
        if (platform::size_of(fd_, size) && size > limit_.bytes) beyond_limit(false);
    }

  private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    static constexpr std::size_t kWindow = std::size_t{4} << 20;

    void drop_window(std::uint64_t at) {
        pos_ = win_off_ = at;
        win_len_ = 0;
        file_end_ = false;
        at_eof_ = false;
    }

    // A step back before the window's start empties the window there.
    void reach_back() {
        if (pos_ >= win_off_) return;
        win_off_ = pos_;
        win_len_ = 0;
        file_end_ = false;
    }

    // Moves the window to start at the position and reads the file on from
    // there; a record longer than the window doubles it.
    int refill() {
        const std::size_t rel = static_cast<std::size_t>(pos_ - win_off_);
        const std::size_t keep = rel < win_len_ ? win_len_ - rel : 0;
        if (win_.size() == 0) {
            std::uint64_t size = 0;
            std::size_t want = kWindow;
            if (platform::size_of(fd_, size) && size < want)
                want = static_cast<std::size_t>(size) + 1;  // + 1: the end is met without growing
            win_ = BulkBuffer(want < 4096 ? 4096 : want);
        } else if (keep == win_.size()) {
            // A line that fills the window: it grows, but never to hold a
            // line longer than the limit.  One of the limit's length is
            // whole where the file ends with it.
            if (keep >= limit_.line) {
                if (!ends_at(win_off_ + keep)) beyond_limit(true);
                file_end_ = true;
                return 0;
            }
            BulkBuffer bigger(static_cast<std::size_t>(std::min<std::uint64_t>(win_.size() * 2, limit_.line)));
            std::memcpy(bigger.get(), win_.get(), win_len_);
            win_ = std::move(bigger);
        }
        if (keep > 0 && rel > 0) std::memmove(win_.get(), win_.get() + rel, keep);
        win_off_ = pos_;
        win_len_ = keep;
        // At most one byte past the limit, which tells that the file holds
        // more than the run reads of it.
        const std::uint64_t from = win_off_ + win_len_;
        const std::uint64_t up_to_limit = limit_.bytes - std::min(from, limit_.bytes);
        const std::uint64_t most = up_to_limit + (up_to_limit < kNoLimit ? 1 : 0);
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(win_.size() - win_len_, most));
        std::size_t n = 0;
        if (const int s = platform::read_at(fd_, win_.get() + win_len_, room, from, n); s != 0) return s;
        if (n == 0) file_end_ = true;
        win_len_ += n;
        if (n > up_to_limit) beyond_limit(false);
        return 0;
    }

    // The run stops on a file beyond what it reads of it, naming the file
    // and its size (or, where limits are taken as failures, throws that).
    [[noreturn]] void beyond_limit(bool line) const {
        std::uint64_t size = 0;
        if (!platform::size_of(fd_, size)) size = win_off_ + win_len_;
        const std::string bytes = std::to_string(size) + " bytes";
        const BeyondLimit beyond{line ? name_ + " (" + bytes + ") holds a line longer than the " +
                                            std::to_string(limit_.line) + " bytes a run reads of one line"
                                      : name_ + " holds " + bytes + ", more than the " +
                                            std::to_string(limit_.bytes) + " bytes a run reads of it"};
        if (g_limits_as_failures > 0) throw beyond;
        stop_beyond_limit(beyond);
    }

    // The file ends at `off`: no byte can be read there.
    bool ends_at(std::uint64_t off) {
        char c = 0;
        std::size_t n = 0;
        return platform::read_at(fd_, &c, 1, off, n) == 0 && n == 0;
    }

    bool byte_at(std::uint64_t off, char& c) {
        if (off >= win_off_ && off - win_off_ < win_len_) {
            c = win_.get()[off - win_off_];
            return true;
        }
        std::size_t n = 0;
        return platform::read_at(fd_, &c, 1, off, n) == 0 && n == 1;
    }

    SystemFile fd_;
    std::string name_;
    bool writable_;
    bool owns_;
    BulkBuffer win_;             // the window of the file
    std::uint64_t win_off_ = 0;  // file offset of the window's first byte
    std::size_t win_len_ = 0;    // bytes of the file in the window
    std::uint64_t pos_ = 0;      // file offset of the next record
    bool file_end_ = false;      // the window reaches the file's end
    bool at_eof_ = false;        // the last read met the end of the file
    bool writing_ = false;
    std::string out_;
    ReadLimit limit_;  // how far the file is read
};

class ConsoleInUnit final : public Unit {
  public:
    int read_record(std::string_view& rec) override {
        std::istream* in = io().in;
        if (!in || !std::getline(*in, line_)) return kStatusEnd;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        rec = line_;
        return 0;
    }
    bool at_end() override {
        std::istream* in = io().in;
        return !in || in->peek() == std::char_traits<char>::eof();
    }
    int write_record(std::string_view, bool) override { return kErrPermission; }
    std::string_view file_name() const override { return "standard input"; }

  private:
    std::string line_;
};

class ConsoleOutUnit final : public Unit {
  public:
    int read_record(std::string_view&) override { return kErrPermission; }
    bool at_end() override { return true; }
    int write_record(std::string_view rec, bool advance) override {
        std::ostream* out = io().out;
        if (!out) return 0;
        // Names from the project's files reach the console in its lines:
        // none of their bytes may act on the terminal.
        const std::string line = shown_lines(rec);
        out->write(line.data(), static_cast<std::streamsize>(line.size()));
        if (advance) out->put('\n');
        return out->good() ? 0 : kErrWrite;
    }
    int flush() override {
        if (io().out) io().out->flush();
        return 0;
    }
    std::string_view file_name() const override { return "standard output"; }
};

class NullUnit final : public Unit {
  public:
    explicit NullUnit(std::string name) : name_(std::move(name)) {}
    int read_record(std::string_view&) override { return kStatusEnd; }
    bool at_end() override { return true; }
    int write_record(std::string_view, bool) override { return 0; }
    std::string_view file_name() const override { return name_; }

  private:
    std::string name_;
};

class UnconnectedUnit final : public Unit {
  public:
    int read_record(std::string_view&) override { return kErrNotConnected; }
    bool at_end() override { return true; }
    int write_record(std::string_view, bool) override { return kErrNotConnected; }
    int step_back() override { return kErrNotConnected; }
    int rewind() override { return kErrNotConnected; }
    std::string_view file_name() const override { return "(none)"; }
};

struct UnitTable {
    UnitTable() {
        console_in.set_number(kConsoleIn);
        console_out.set_number(kConsoleOut);
    }
    std::map<int, std::unique_ptr<Unit>> open;
    ConsoleInUnit console_in;
    ConsoleOutUnit console_out;
    UnconnectedUnit unconnected;
};

UnitTable& table() {
    static UnitTable t;
    return t;
}

}  // namespace

namespace internal {

std::unique_ptr<Unit> file_unit(SystemFile fd, std::string name, bool writable, bool owns) {
    return std::make_unique<FileUnit>(fd, std::move(name), writable, owns);
}

void connect(int number, std::unique_ptr<Unit> u) {
    u->set_number(number);
    table().open[number] = std::move(u);
}

}  // namespace internal

using internal::connect;

// Made on first use, as the table of units is: a run may start from an
// object that another file makes before main, before this file's own objects
// are made.
IoContext& io() {
    static IoContext context{&std::cin, &std::cout, &std::cerr, {}};
    return context;
}

void io_start(std::istream& in, std::ostream& out, std::ostream& err, std::string workdir) {
    close_all_units();
    IoContext& c = io();
    c.in = &in;
    c.out = &out;
    c.err = &err;
    c.workdir = std::move(workdir);
}

Unit& console_in() { return table().console_in; }
Unit& console_out() { return table().console_out; }

Unit& unit(int number) {
    auto& t = table();
    auto it = t.open.find(number);
    if (it != t.open.end()) return *it->second;
    if (number == kConsoleIn) return t.console_in;
    if (number == kConsoleOut) return t.console_out;
    t.unconnected.set_number(number);
    return t.unconnected;
}

bool is_connected(int number) { return table().open.count(number) != 0; }

std::string os_path(std::string_view path) {
    std::string p(trim(path));
    for (char& c : p)
        if (c == '\\') c = '/';
    const std::string& wd = io().workdir;
    if (!wd.empty() && !platform::is_absolute(p)) p = wd + "/" + p;
    return p;
}

namespace internal {

platform::FileIdentity working_folder() { return platform::folder_identity(os_path(".")); }

void stop_on_open_failure(int s, int number, std::string_view path, std::string_view advice) {
    if (s != 0) file_error_stop(s, number, path, advice);
}

}  // namespace internal

void file_error_stop(int error, int number, std::string_view path, std::string_view advice) {
    NullUnit named{std::string(trim(path))};
    named.set_number(number);
    run_time_error_stop(error, named, advice);
}

using internal::stop_on_open_failure;

namespace {

// A unit's file opened, read within `limit`; where `judged`, a file larger
// than the limit stops the run at the open.
int open_unit(int number, std::string_view path, OpenStatus status, ReadLimit limit, OpenFor purpose, bool judged) {
    if (is_connected(number)) close_status(number, CloseStatus::Keep);
    const std::string name(trim(path));
    const std::string p = os_path(path);
    SystemFile fd = kNoFile;
    bool writable = false;
    if (const int s = platform::open_unit_file(p, status, purpose, fd, writable); s != 0) return s;
    auto u = std::make_unique<FileUnit>(fd, name, writable, true, limit);
    FileUnit& f = *u;
    connect(number, std::move(u));
    if (judged) f.check_size();
    return 0;
}

}  // namespace

int open_status(int number, std::string_view path, OpenStatus status, ReadLimit limit, OpenFor purpose) {
    return open_unit(number, path, status, limit, purpose, true);
}

void open_to_delete(int number, std::string_view path) {
    stop_on_open_failure(open_unit(number, path, OpenStatus::Unknown, {0, 0}, OpenFor::Reading, false), number,
                         path);
}

void open_file(int number, std::string_view path, OpenStatus status, ReadLimit limit, OpenFor purpose) {
    stop_on_open_failure(open_status(number, path, status, limit, purpose), number, path);
}

void open_null(int number, std::string_view name) {
    if (is_connected(number)) close_status(number, CloseStatus::Keep);
    connect(number, std::make_unique<NullUnit>(std::string(name)));
}

int Unit::end_connection(CloseStatus status) {
    if (status != CloseStatus::Delete) return 0;
    return platform::delete_file(os_path(file_name()));
}

namespace {

constinit internal::ConnectionEnding g_connection_ending = nullptr;
constinit internal::UnitsClosed g_units_closed = nullptr;

}  // namespace

void internal::take_over_connection_endings(ConnectionEnding ending, UnitsClosed closed) {
    g_connection_ending = ending;
    g_units_closed = closed;
}

int close_status(int number, CloseStatus status) {
    auto& t = table();
    auto it = t.open.find(number);
    if (it == t.open.end()) return 0;  // closing an unconnected unit does nothing
    std::unique_ptr<Unit> u = std::move(it->second);
    t.open.erase(it);
    const int s = u->flush();
    const int e = g_connection_ending ? g_connection_ending(std::move(u), status, s) : u->end_connection(status);
    return s != 0 ? s : e;
}

void close_unit(int number, CloseStatus status) {
    auto& t = table();
    auto it = t.open.find(number);
    if (it == t.open.end()) return;
    const int s = it->second->flush();
    if (s != 0) run_time_error_stop(s, *it->second);
    std::string name(it->second->file_name());
    const int d = close_status(number, status);
    if (d != 0) {
        NullUnit named{name};
        named.set_number(number);
        run_time_error_stop(d, named);
    }
}

void rewind_unit(int number) {
    Unit& u = unit(number);
    check_status(u.rewind(), u);
}

void step_back(int number) {
    Unit& u = unit(number);
    check_status(u.step_back(), u);
}

bool at_end_of_file(int number) { return unit(number).at_end(); }

bool file_exists(std::string_view path) { return platform::is_file(os_path(path)); }

std::uint64_t size_of_connected_file(int number) {
    auto& t = table();
    auto it = t.open.find(number);
    auto* f = it == t.open.end() ? nullptr : dynamic_cast<FileUnit*>(it->second.get());
    return f ? f->size() : 0;
}

void flush_all_units() {
    for (auto& [n, u] : table().open)
        if (const int s = u->flush(); s != 0) run_time_error_stop(s, *u);
}

void close_every_unit() {
    flush_all_units();
    while (!table().open.empty()) close_unit(table().open.begin()->first, CloseStatus::Keep);
}

void close_all_units() {
    auto& t = table();
    while (!t.open.empty()) close_status(t.open.begin()->first, CloseStatus::Keep);
    if (g_units_closed) g_units_closed();
    if (io().out) io().out->flush();
    if (io().err) io().err->flush();
}

void check_status(int status, Unit& u) {
    if (status != 0) run_time_error_stop(status == kStatusEnd ? kErrEndOfFile : status, u);
}

int InternalUnit::read_record(std::string_view& rec) {
    if (consumed_ || out_) return kStatusEnd;
    consumed_ = true;
    rec = read_;
    return 0;
}

int InternalUnit::write_record(std::string_view rec, bool) {
    if (!out_) return kErrPermission;
    if (consumed_) return kErrRecordOverflow;
    consumed_ = true;
    assign_text(out_, out_len_, rec);
    return 0;
}

}  // namespace rt
