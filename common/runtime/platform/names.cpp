// Names of files and of the temporary files that replace them, alike on
// every system.
#include "runtime/platform/platform.h"

namespace rt::platform {

std::pair<std::string, std::string> folder_and_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string_view temp_base_of(std::string_view name) {
    if (name.size() <= kMostTempBase) return name;
    std::size_t end = kMostTempBase;
    // Back to the first byte of a letter: a UTF-8 letter's further bytes are
    // 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

bool is_temp_name_of(std::string_view entry, std::string_view name) {
    constexpr std::string_view kNew = ".new-";
    constexpr std::size_t kUnique = 6;
    const std::string_view base = temp_base_of(name);
    if (entry.size() != 1 + base.size() + kNew.size() + kUnique || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry.substr(1 + base.size(), kNew.size()) != kNew)
        return false;
    for (const char c : entry.substr(entry.size() - kUnique))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace rt::platform
