// Names of files and of the temporary files that replace them, alike on
// every system.
#include "runtime/platform/platform.h"

namespace rt::platform {

namespace {

constexpr std::string_view kNew = ".new-";
constexpr std::size_t kUnique = 6;
constexpr std::size_t kMark = 16;
// The previous builds' temporary names carried no mark: ".<name>.new-"
// and six letters or digits, the name cut to its first 243 bytes.
constexpr std::size_t kMostUnmarkedBase = 255 - 12;

// `name` cut to at most `most` bytes, before the first byte of a letter.
std::string_view cut_before_a_letter(std::string_view name, std::size_t most) {
    if (name.size() <= most) return name;
    std::size_t end = most;
    // Back to the first byte of a letter: a UTF-8 letter's further bytes are
    // 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

bool all_of(std::string_view s, bool (*is)(char)) {
    for (const char c : s)
        if (!is(c)) return false;
    return true;
}
bool letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Where `entry` is ".<base>.new-" followed by `tail` bytes, those bytes.
std::optional<std::string_view> tail_of(std::string_view entry, std::string_view base, std::size_t tail) {
    if (entry.size() != 1 + base.size() + kNew.size() + tail || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry.substr(1 + base.size(), kNew.size()) != kNew)
        return std::nullopt;
    return entry.substr(entry.size() - tail);
}

}  // namespace

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string_view temp_base_of(std::string_view name) { return cut_before_a_letter(name, kMostTempBase); }

std::string temp_mark_of(FileIdentity working_folder) {
    // 64-bit FNV-1a over the device and the number, each of eight bytes,
    // lowest first.
    std::uint64_t h = 14695981039346656037ULL;
    for (const std::uint64_t v : {working_folder.device, working_folder.number})
        for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ULL;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string mark(kMark, '0');
    for (std::size_t i = 0; i < kMark; ++i) mark[kMark - 1 - i] = kHex[(h >> (4 * i)) & 15];
    return mark;
}

std::string temp_name_of(std::string_view name, FileIdentity working_folder) {
    std::string temp(1, '.');
    temp.append(temp_base_of(name)).append(kNew).append(temp_mark_of(working_folder)).append("-XXXXXX");
    return temp;
}

std::optional<std::string> temp_mark_in(std::string_view entry, std::string_view name) {
    if (const auto tail = tail_of(entry, temp_base_of(name), kMark + 1 + kUnique);
        tail && all_of(tail->substr(0, kMark), hex_digit) && (*tail)[kMark] == '-' &&
        all_of(tail->substr(kMark + 1), letter_or_digit))
        return std::string(tail->substr(0, kMark));
    if (const auto tail = tail_of(entry, cut_before_a_letter(name, kMostUnmarkedBase), kUnique);
        tail && all_of(*tail, letter_or_digit))
        return std::string();
    return std::nullopt;
}

bool is_temp_name_of(std::string_view entry, std::string_view name) { return temp_mark_in(entry, name).has_value(); }

bool is_leftover_of(std::string_view entry, std::string_view name, FileIdentity working_folder) {
    if (working_folder == FileIdentity{}) return false;
    const std::optional<std::string> mark = temp_mark_in(entry, name);
    return mark && *mark == temp_mark_of(working_folder);
}

}  // namespace rt::platform
