/*
 * Turns an edit-descriptor notation into a flat program of steps plus one pool of literal
 * characters, then interprets that program to write items to, or read text items from, a unit's
 * records. Groups become GroupOpen/GroupClose pairs that hold each other's index. walk runs the
 * steps with a fixed stack of repeat frames and takes item elements one at a time from ItemCursor.
 * It hands literals, skips, record ends and fields to a LayoutWriter, which builds records in one
 * static buffer, or to a LayoutReader, which must read its first record before the walk begins.
 */
#include "runtime/layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/number_format.h"
#include "runtime/record_buffer.h"
#include "runtime/text.h"

namespace rt {

namespace {

enum class Op : std::uint8_t {
    Literal,    // w characters of the literal pool from offset d
    Text,       // A (w < 0) or Aw
    Integer,    // Iw
    Fixed,      // Fw.d
    Exponent,   // Ew.d
    General,    // Gw.d
    Skip,       // wX
    RecordEnd,  // /
    GroupOpen,  // repeat times, or the count_index-th count; link: its GroupClose
    GroupClose, // link: its GroupOpen
};

// One instruction. The meaning of w and d depends on op: width and decimals for numeric fields,
// character count and literal-pool offset for Literal, and blank count for Skip; A without a width
// has w = -1.
struct Step {
    Op op;
    int w = 0;
    int d = 0;
    int repeat = 1;
    int count_index = 0;  // k of a computed count <k>; 0 for a fixed count
    int link = 0;
};

// Parsing keeps group nesting below this, so walk's fixed frame stack of this size cannot
// overflow.
constexpr int kMaxDepth = 16;
// Caps every number in the notation (widths, repeats, count indices); since number() stops as soon
// as this is passed, its long never overflows.
constexpr int kMaxTextWidth = 1 << 20;

}  // namespace

struct FieldLayout::Program {
    std::vector<Step> steps;
    std::string literals;
    // Index of a GroupOpen, so a restart repeats that group with its own count; 0 means the whole
    // layout.
    int restart = 0;  // where the layout starts again when items remain at its end
};

namespace {

using Program = FieldLayout::Program;

// ---------------------------------------------------------------------------
// Parsing the notation into steps.

class Parser {
  public:
    // Appends steps to prog while scanning; any error throws std::invalid_argument naming the
    // 1-based column.
    Parser(std::string_view text, Program& prog) : s_(text), prog_(prog) {}

    void parse() {
        skip_blanks();
        expect('(');
        list(0);
        expect(')');
        skip_blanks();
        if (pos_ != s_.size()) fail("text after the closing parenthesis");
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("field layout \"" + std::string(s_) + "\" at column " +
                                    std::to_string(pos_ + 1) + ": " + what);
    }

    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[pos_]; }
    char peek_upper() const {
        const char c = peek();
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    void skip_blanks() {
        while (!at_end() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    void expect(char c) {
        skip_blanks();
        if (peek() != c) fail(std::string("'") + c + "' expected");
        ++pos_;
    }
    // Blanks are skipped before the digits but not between them, so "1 2" reads as 1 followed by a
    // stray 2.
    int number() {
        skip_blanks();
        if (!is_digit(peek())) fail("a number expected");
        long v = 0;
        while (is_digit(peek())) {
            v = v * 10 + (s_[pos_++] - '0');
            if (v > kMaxTextWidth) fail("number too large");
        }
        return static_cast<int>(v);
    }
    // Returns the new step's index, which group() uses to link an open step with its close step.
    int add(Step step) {
        prog_.steps.push_back(step);
        return static_cast<int>(prog_.steps.size()) - 1;
    }

    // Returns at ')' or at the end of the text without consuming either, leaving the caller's
    // expect(')') to report a missing parenthesis; stray commas are skipped.
    void list(int depth) {
        for (;;) {
            skip_blanks();
            const char c = peek();
            if (c == ')' || at_end()) return;
            if (c == ',') {
                ++pos_;
                continue;
            }
            item(depth);
        }
    }

    void item(int depth) {
        const char c = peek();
        if (c == '\'' || c == '"') return literal();
        // -1 marks "no count written", so an explicit 0, as in 0(...), still becomes a group that
        // walk passes over.
        int repeat = -1;
        int count_index = 0;
        if (is_digit(c)) {
            repeat = number();
        } else if (c == '<') {
            ++pos_;
            count_index = number();
            if (count_index < 1) fail("computed counts are numbered from 1");
            expect('>');
        }
        skip_blanks();
        const char d = peek_upper();
        if (d == '(') {
            ++pos_;
            group(depth, repeat, count_index, true);
            return;
        }
        if (d == 'X') {
            ++pos_;
            if (count_index != 0) fail("a computed count before X");
            // A count before X is the number of blanks rather than a group, so 3X is one Skip step
            // with w = 3.
            add({Op::Skip, repeat < 0 ? 1 : repeat});
            return;
        }
        // A count before a descriptor or '/' wraps that one step in a group: 3I5 becomes
        // GroupOpen(3), I5, GroupClose.
        if (repeat < 0 && count_index == 0)
            single(d);
        else
            group(depth, repeat, count_index, false);
    }

    // A group: n(...) with its parentheses, or a repeated single descriptor.
    void group(int depth, int repeat, int count_index, bool parenthesised) {
        // Each level, including the one-step groups made for a counted descriptor, uses one frame
        // of walk's stack.
        if (depth + 1 >= kMaxDepth) fail("groups nested too deeply");
        Step open{Op::GroupOpen};
        open.repeat = repeat < 0 ? 1 : repeat;
        open.count_index = count_index;
        const int at = add(open);
        if (parenthesised) {
            list(depth + 1);
            expect(')');
        } else {
            single(peek_upper());
        }
        const int close = add({Op::GroupClose});
        prog_.steps[at].link = close;
        prog_.steps[close].link = at;
        // Only outermost parenthesised groups set the restart point, and each one overwrites the
        // last, so the last such group wins.
        if (depth == 0 && parenthesised) prog_.restart = at;
    }

    // One descriptor (or record end) without a repeat count.
    void single(char c) {
        if (c == '/') {
            ++pos_;
            add({Op::RecordEnd});
            return;
        }
        // This also rejects a count placed before a literal, since single() then sees the quote.
        if (c != 'A' && c != 'I' && c != 'F' && c != 'E' && c != 'G') fail("unknown field descriptor");
        ++pos_;
        Step step{Op::Text};
        if (c == 'A') {
            skip_blanks();
            // A with no digits records -1, meaning the item's own length is the width.
            step.w = is_digit(peek()) ? number() : -1;
            if (step.w == 0) fail("a text field of width 0");
            add(step);
            return;
        }
        step.op = c == 'I' ? Op::Integer : c == 'F' ? Op::Fixed : c == 'E' ? Op::Exponent : Op::General;
        step.w = number();
        if (step.w < 1 || step.w > kMaxNumberWidth) fail("field width out of range");
        if (c != 'I') {
            expect('.');
            step.d = number();
            const bool fixed = c == 'F';
            // F may have 0 decimals, while E and G need at least one significant digit; the upper
            // limits come from number_format.
            if (fixed ? step.d > kMaxDecimals : (step.d < 1 || step.d > kMaxSignificant))
                fail("digits out of range");
        }
        add(step);
    }

    // The content goes into the shared pool and the step keeps offset and length: 'it''s' adds the
    // four characters it's, with w = 4.
    void literal() {
        const char delim = s_[pos_++];
        const std::size_t offset = prog_.literals.size();
        for (;;) {
            if (at_end()) fail("literal without its closing delimiter");
            const char c = s_[pos_++];
            if (c == delim) {
                // At the end of the text peek() returns '\0', so a closing delimiter there ends
                // the literal.
                if (peek() != delim) break;
                ++pos_;  // a doubled delimiter stands for one
            }
            prog_.literals.push_back(c);
        }
        Step step{Op::Literal};
        step.w = static_cast<int>(prog_.literals.size() - offset);
        step.d = static_cast<int>(offset);
        add(step);
    }

    std::string_view s_;
    Program& prog_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Walking a layout.

// The elements of an item list one after another.
class ItemCursor {
  public:
    // Walks element k of item i; settle() in the constructor already passes over leading items
    // with a count of 0.
    explicit ItemCursor(Items items) : items_(items) { settle(); }
    bool done() const { return i_ == items_.size(); }
    const Item& item() const { return items_[i_]; }
    std::size_t element() const { return k_; }
    // Total elements consumed so far; walk compares it between passes to detect a layout that
    // takes no items.
    std::size_t taken() const { return taken_; }
    void next() {
        ++k_;
        ++taken_;
        settle();
    }

  private:
    void settle() {
        // Items with count 0 are skipped here, so done() turns true right after the last element
        // of the last nonempty item.
        while (i_ < items_.size() && k_ >= items_[i_].count) {
            ++i_;
            k_ = 0;
        }
    }

    Items items_;
    std::size_t i_ = 0;
    std::size_t k_ = 0;
    std::size_t taken_ = 0;
};

// A computed count may be 0 or negative; walk then passes the group over. An index beyond the
// counts given throws.
int repeat_count(const Step& open, std::span<const int> counts) {
    if (open.count_index == 0) return open.repeat;
    if (static_cast<std::size_t>(open.count_index) > counts.size())
        throw std::logic_error("field layout: computed count <" + std::to_string(open.count_index) +
                               "> not given to the statement");
    return counts[static_cast<std::size_t>(open.count_index) - 1];
}

// Runs the layout over the items.  `io` receives the literals, skips and
// record ends, and the fields with their items; the walk returns at the
// first field that finds no item left (or at the layout's end when no item
// remains), or with the first status other than 0.
template <class Io>
int walk(const Program& prog, ItemCursor& items, std::span<const int> counts, Io& io) {
    struct Frame {
        int open;
        int left;
    };
    Frame stack[kMaxDepth];
    int depth = 0;
    const auto& steps = prog.steps;
    const int end = static_cast<int>(steps.size());
    // If a whole pass from the restart point consumes no element, restarting again would loop
    // forever, so that case throws instead.
    std::size_t taken_at_pass = items.taken();
    int pc = 0;
    for (;;) {
        if (pc == end) {
            if (items.done()) return 0;
            if (items.taken() == taken_at_pass)
                throw std::logic_error("field layout: no field for the remaining items");
            taken_at_pass = items.taken();
            // At the layout's end with items left, the record ends before the restart; a nonzero
            // status from the unit stops the walk.
            if (const int s = io.record_end(); s != 0) return s;
            pc = prog.restart;
            continue;
        }
        const Step& step = steps[static_cast<std::size_t>(pc)];
        int status = 0;
        switch (step.op) {
            case Op::GroupOpen: {
                const int n = repeat_count(step, counts);
                if (n < 1) {
                    // A count below 1 jumps to the step after the matching GroupClose without
                    // pushing a frame.
                    pc = step.link + 1;
                    continue;
                }
                stack[depth++] = {pc, n};
                break;
            }
            case Op::GroupClose: {
                Frame& f = stack[depth - 1];
                // The body repeats from the step after GroupOpen, so the count is evaluated once;
                // for 3(...) left goes 3, 2, 1, then 0 and the frame pops.
                if (--f.left > 0) {
                    pc = f.open + 1;
                    continue;
                }
                --depth;
                break;
            }
            case Op::Literal: status = io.literal(step); break;
            case Op::Skip: status = io.skip(step); break;
            case Op::RecordEnd: status = io.record_end(); break;
            default:
                // Stops at the first field with no element left, so literals, skips and record
                // ends before it have already been emitted.
                if (items.done()) return 0;
                status = io.field(step, items.item(), items.element());
                items.next();
                break;
        }
        if (status != 0) return status;
        ++pc;
    }
}

// Called only for field steps, whose ops index kNames; builds a name such as F10.3 or plain A for
// an A without a width.
[[noreturn]] void layout_fault(const Step& step, const char* what) {
    static const char* const kNames[] = {"literal", "A", "I", "F", "E", "G", "X", "/"};
    std::string name = kNames[static_cast<int>(step.op)];
    if (step.op != Op::Text || step.w > 0) name += std::to_string(step.w);
    if (step.op >= Op::Fixed && step.op <= Op::General) name += "." + std::to_string(step.d);
    throw std::logic_error("field layout: " + name + " " + what);
}

// ---------------------------------------------------------------------------
// Writing: one routine per descriptor.

void write_text(RecordBuffer& rec, const Step& step, const Item& item, std::size_t k) {
    if (item.kind != Item::Kind::Text) layout_fault(step, "needs a text item");
    const std::string_view text(item.text_at(k), item.len);
    // A without a width writes the whole text. A wider field pads on the left, so A6 with "abc"
    // gives three blanks and then abc; a narrower one keeps the first w characters, so A2 gives
    // "ab".
    if (step.w < 0) return rec.append(text);
    const auto w = static_cast<std::size_t>(step.w);
    if (w > text.size()) {
        rec.append(' ', w - text.size());
        rec.append(text);
    } else {
        rec.append(text.substr(0, w));
    }
}

void write_integer(RecordBuffer& rec, const Step& step, const Item& item, std::size_t k) {
    if (item.kind != Item::Kind::Int) layout_fault(step, "needs an integer item");
    // extend() gives a pointer to w new columns at the end of the record, which format_integer
    // fills.
    format_integer(rec.extend(static_cast<std::size_t>(step.w)), step.w, item.int_at(k));
}

// F, E and G take a real or a double-precision real.
template <void (*ForReal)(char*, int, int, float), void (*ForDouble)(char*, int, int, double)>
void write_real(RecordBuffer& rec, const Step& step, const Item& item, std::size_t k) {
    char* out = rec.extend(static_cast<std::size_t>(step.w));
    if (item.kind == Item::Kind::Real)
        ForReal(out, step.w, step.d, item.real_at(k));
    else if (item.kind == Item::Kind::Double)
        ForDouble(out, step.w, step.d, item.double_at(k));
    else
        layout_fault(step, "needs a real item");
}

void write_fixed(RecordBuffer& rec, const Step& step, const Item& item, std::size_t k) {
    // The same overloaded name is given twice; the template parameter types select the float and
    // double overloads.
    write_real<format_fixed, format_fixed>(rec, step, item, k);
}
void write_exponent(RecordBuffer& rec, const Step& step, const Item& item, std::size_t k) {
    write_real<format_exponent, format_exponent>(rec, step, item, k);
}
void write_general(RecordBuffer& rec, const Step& step, const Item& item, std::size_t k) {
    write_real<format_general, format_general>(rec, step, item, k);
}

class LayoutWriter {
  public:
    // The buffer is static and shared by every write statement, and finish() does not clear it, so
    // clearing here keeps an earlier statement's text out of the new record.
    LayoutWriter(Unit& u, const Program& prog, RecordBuffer& rec) : u_(u), prog_(prog), rec_(rec) { rec_.clear(); }

    int literal(const Step& step) {
        rec_.append(std::string_view(prog_.literals).substr(static_cast<std::size_t>(step.d),
                                                            static_cast<std::size_t>(step.w)));
        return 0;
    }
    int skip(const Step& step) {
        rec_.append(' ', static_cast<std::size_t>(step.w));
        return 0;
    }
    int record_end() {
        const int status = u_.write_record(rec_.view());
        // The buffer is cleared even when the unit reports an error.
        rec_.clear();
        return status;
    }
    int field(const Step& step, const Item& item, std::size_t k) {
        switch (step.op) {
            case Op::Text: write_text(rec_, step, item, k); break;
            case Op::Integer: write_integer(rec_, step, item, k); break;
            case Op::Fixed: write_fixed(rec_, step, item, k); break;
            case Op::Exponent: write_exponent(rec_, step, item, k); break;
            case Op::General: write_general(rec_, step, item, k); break;
            // walk passes only field steps here, so no other op arrives.
            default: break;
        }
        return 0;
    }
    // Always writes the last record, even if it is empty, so every statement that gets this far
    // writes at least one record; the layout "()" writes one empty record.
    int finish(bool advance) { return u_.write_record(rec_.view(), advance); }

  private:
    Unit& u_;
    const Program& prog_;
    RecordBuffer& rec_;
};

// ---------------------------------------------------------------------------
// Reading: text fields, skips and record ends.

// Columns [from, from + n) of the record into dst, blanks where the record
// has no such column.
void take_columns(std::string_view rec, std::size_t from, std::size_t n, char* dst) {
    // Example: a 5-column record, from 3 and n 4 gives have = 2, so two characters are copied and
    // two blanks follow.
    const std::size_t have = from < rec.size() ? std::min(n, rec.size() - from) : 0;
    if (have > 0) std::memmove(dst, rec.data() + from, have);
    if (n > have) std::memset(dst + have, ' ', n - have);
}

// A or Aw: a field of w columns (w the item's length for A); with w >= n the
// item receives the field's last n characters, else the field and blanks.
void read_text(std::string_view rec, std::size_t& pos, const Step& step, const Item& item, std::size_t k) {
    if (item.kind != Item::Kind::Text) layout_fault(step, "needs a text item");
    const std::size_t n = item.len;
    const std::size_t w = step.w < 0 ? n : static_cast<std::size_t>(step.w);
    char* dst = item.text_at(k);
    if (w >= n) {
        // For an item of length 3, A5 on "abcde" takes columns 2 to 4, giving cde; A2 gives ab
        // followed by one blank.
        take_columns(rec, pos + (w - n), n, dst);
    } else {
        take_columns(rec, pos, w, dst);
        std::memset(dst + w, ' ', n - w);
    }
    // pos advances by the full width even past the record's end, and later fields then read
    // blanks.
    pos += w;
}

class LayoutReader {
  public:
    explicit LayoutReader(Unit& u) : u_(u) {}

    // Must run before walk so the first field has a record; a reading statement therefore consumes
    // at least one record, even with no items.
    int start() { return u_.read_record(rec_); }
    int literal(const Step&) { throw std::logic_error("field layout: a literal in a reading layout"); }
    int skip(const Step& step) {
        // Moving past the record's end is allowed; take_columns supplies blanks there.
        pos_ += static_cast<std::size_t>(step.w);
        return 0;
    }
    int record_end() {
        // The column restarts at 0 for the newly read record.
        pos_ = 0;
        return u_.read_record(rec_);
    }
    int field(const Step& step, const Item& item, std::size_t k) {
        if (step.op != Op::Text) layout_fault(step, "cannot be read");
        read_text(rec_, pos_, step, item, k);
        return 0;
    }

  private:
    Unit& u_;
    std::string_view rec_;
    std::size_t pos_ = 0;
};

}  // namespace

FieldLayout::FieldLayout(std::string_view notation) : program_(std::make_unique<Program>()) {
    Parser(notation, *program_).parse();
}
FieldLayout::~FieldLayout() = default;
FieldLayout::FieldLayout(FieldLayout&&) noexcept = default;
FieldLayout& FieldLayout::operator=(FieldLayout&&) noexcept = default;

int write_fields_status(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts,
                        bool advance) {
    // One buffer shared by all write statements; LayoutWriter clears it on construction.
    static RecordBuffer rec;
    LayoutWriter writer(u, layout.program(), rec);
    ItemCursor cursor(items);
    // A nonzero status ends the statement without finish(), so the open record is not written.
    if (const int s = walk(layout.program(), cursor, counts, writer); s != 0) return s;
    return writer.finish(advance);
}

void write_fields(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts, bool advance) {
    check_status(write_fields_status(u, layout, items, counts, advance), u);
}

int read_fields_status(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts) {
    LayoutReader reader(u);
    if (const int s = reader.start(); s != 0) return s;
    ItemCursor cursor(items);
    // When the walk stops with items used up, no further record is read and the rest of the
    // current one is ignored.
    return walk(layout.program(), cursor, counts, reader);
}

void read_fields(Unit& u, const FieldLayout& layout, Items items, std::span<const int> counts) {
    check_status(read_fields_status(u, layout, items, counts), u);
}

int read_line_status(Unit& u, TextRef text) {
    std::string_view rec;
    if (const int s = u.read_record(rec); s != 0) return s;
    // Copies the record's first text.len columns and fills any columns the record lacks with
    // blanks.
    take_columns(rec, 0, text.len, text.ptr);
    return 0;
}

void read_line(Unit& u, TextRef text) { check_status(read_line_status(u, text), u); }

}  // namespace rt
