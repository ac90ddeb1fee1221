// Line-by-line reading of a material text held in memory, and the blank and
// keyword rules the reader applies to each line. Lines are views into the
// text: nothing is copied, so a line of any length costs no memory of its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/file_buffer.h"

namespace morv {

struct LineReader {
    const FileBuffer* source = nullptr;  // not owned
    std::size_t cursor = 0;              // where the search for the next line begins
    std::size_t lineNumber = 0;          // of the line last given, from 1 (CR LF, CR and LF each end one line)

    // Steps over CR and LF bytes from cursor, then gives the line up to the
    // next CR, LF or the end of the data as a view into source (cut short at
    // a NUL inside the line), valid while source is.
    // Returns true when a line was given, cursor moved to its end and
    // lineNumber to its number; false when cursor was already at the end of
    // the data.
    bool readLine(std::string_view& line);
};

// A blank is any byte 0x01-0x20 or 0x80-0xFF.
constexpr bool isBlank(unsigned char c) { return (c >= 0x01 && c <= 0x20) || c >= 0x80; }

// text without its leading blanks. Inline: every line passes through it.
inline std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

// The blanks between a keyword and its name: only 0x01-0x20, so that a name
// keeps its leading non-ASCII bytes (UTF-8 or any 8-bit code page).
constexpr bool isNameBlank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// text without its leading name blanks.
inline std::string_view skipNameBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isNameBlank(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

// True when keyword is a prefix of line, comparing 'A'-'Z' without regard
// to case.
bool startsWithKeyword(std::string_view line, std::string_view keyword);

}  // namespace morv
