/*
 * Makes names and texts safe to show on a console. `shown` walks the bytes once, copying printable
 * ASCII and well-formed UTF-8 letters and spelling out every other byte, while `shown_lines`
 * applies it between line feeds.
 */
#include "runtime/text.h"

namespace rt {

std::string shown(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Flipping bit 0x40 gives the caret letter: ESC (0x1B) becomes "^[" and DEL (0x7F) becomes
        // "^?".
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 letter starting here (0: none),
        // and the range of its second byte, which rules out overlong forms,
        // surrogates and code points beyond U+10FFFF.
        const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        const unsigned low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        // With E0 the second byte must lie within A0..BF, so E0 80 9B fails and yields "\xE0", and
        // 80 and 9B then each show as "\xHH".
        bool whole = n > 0 && i + n <= name.size();
        for (std::size_t k = 1; whole && k < n; ++k) {
            const auto b = static_cast<unsigned char>(name[i + k]);
            whole = k == 1 ? b >= low && b <= high : (b & 0xC0) == 0x80;
        }
        if (!whole) {
            out.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 15]);
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
            const auto c1 = static_cast<unsigned char>(name[i + 1]);
            out.append("\\u00").append(1, kHex[c1 >> 4]).append(1, kHex[c1 & 15]);
            i += 2;
        } else {
            out.append(name.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string shown_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        // Without a further line feed the rest is shown whole, so a trailing feed leaves an empty
        // last piece.
        out += shown(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        out += '\n';
        at = end + 1;
    }
    return out;
}

}  // namespace rt
