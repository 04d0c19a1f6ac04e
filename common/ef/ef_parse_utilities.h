// EF_PARSEUTILITIES: small procedures over blank-padded text lines that the
// EnSim header parsers and the watershed reader use on every line they read:
// splitting a keyword line into its first word and the rest, counting words,
// turning tabs and slashes into blanks, lowering letters, testing whether a
// word looks like a number, taking the last component of a path, and
// converting calendar dates to Julian day numbers and back.
//
// None of them reads or writes a file, prints or fails.  Texts come with their
// own lengths; results go out by blank-padded assignment, so a result text
// shorter than the value receives its beginning.  SPLITLINE and
// EXTRACTFILENAMEROOT work on copies of 32768 and 4096 characters kept in
// storage of the module's own (a longer input is cut first): they are not
// re-entrant, and the whole program runs on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/items.h"
#include "runtime/text.h"

// Lengths of the module's working copies.
constexpr std::size_t kSplitLineLength = 32768;  // LOCALLINE of SPLITLINE and COUNTWORDS
constexpr std::size_t kFileRootLength = 4096;    // LOCALVALUE of EXTRACTFILENAMEROOT

// Splits a line into its first word and the rest (left-adjusted).  Tabs count
// as blanks; a first word in double quotes is taken without its quotes.
// Returns 0 for a blank line (first and rest untouched), 1 when the line holds
// one part (rest set to blanks), 2 when it holds a first part and a rest.  In
// the plain case the first part keeps the blank that ended it.  The line may
// be one of the two results.
int SPLITLINE(std::string_view line, rt::TextRef first, rt::TextRef rest);
template <std::size_t N, std::size_t M>
int SPLITLINE(std::string_view line, rt::Text<N>& first, rt::Text<M>& rest) {
    return SPLITLINE(line, rt::TextRef{first.data(), N}, rt::TextRef{rest.data(), M});
}

// Number of runs of characters other than blanks and tabs.
std::int32_t COUNTWORDS(std::string_view line);

// Every tab becomes a blank; true when one was replaced.
bool DETAB(rt::TextRef line);
// Every slash and every character with code 28 becomes a blank (a backslash
// stays); true when one was replaced.
bool DESLASH(rt::TextRef line);
// The letters A to Z become a to z; true when a letter was changed.
bool TOLOWERCASE(rt::TextRef text);

template <std::size_t N>
bool DETAB(rt::Text<N>& line) {
    return DETAB(rt::TextRef{line.data(), N});
}
template <std::size_t N>
bool DESLASH(rt::Text<N>& line) {
    return DESLASH(rt::TextRef{line.data(), N});
}
template <std::size_t N>
bool TOLOWERCASE(rt::Text<N>& text) {
    return TOLOWERCASE(rt::TextRef{text.data(), N});
}
inline bool DETAB(std::string& line) { return DETAB(rt::TextRef{line.data(), line.size()}); }
inline bool DESLASH(std::string& line) { return DESLASH(rt::TextRef{line.data(), line.size()}); }
inline bool TOLOWERCASE(std::string& text) { return TOLOWERCASE(rt::TextRef{text.data(), text.size()}); }

// True when every character up to the trimmed length is a digit, a point, a
// minus or a plus (a blank or empty text included).  A test on characters
// only: "+." and "1-2" pass, "1e5" and " 12" do not.
bool ISNUMBER(std::string_view text);

// The last component of a path: the text after its last slash, code-28
// character or blank, extension included.  Returns 0 for a blank path (root
// untouched), else 1 with root set.
std::int32_t EXTRACTFILENAMEROOT(std::string_view path, rt::TextRef root);
template <std::size_t N>
std::int32_t EXTRACTFILENAMEROOT(std::string_view path, rt::Text<N>& root) {
    return EXTRACTFILENAMEROOT(path, rt::TextRef{root.data(), N});
}

// Julian day number of a Gregorian date and the date of a day number, by the
// integer formulas of Fliegel and Van Flandern; the arguments are not checked.
std::int32_t JDATE(std::int32_t year, std::int32_t month, std::int32_t day);
void GDATE(std::int32_t julianDay, std::int32_t& year, std::int32_t& month, std::int32_t& day);
