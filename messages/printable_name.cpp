/*
 * Replaces the bytes below 0x20 and the byte 0x7F in a name with four-character escapes. One
 * predicate picks these bytes and one helper spells them, so the two string builders and the
 * stream writer escape them alike. UTF-8 text passes through whole because its multi-byte
 * sequences use only bytes from 0x80 up.
 */
#include "messages/printable_name.h"
#include "platform/files.h"

namespace morv {
namespace {

// The parameter is unsigned for a reason: as a signed char, a byte from 0x80 up would be negative
// and pass the < 0x20 test.
bool movesTheCursor(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// "\xNN" for byte.
void escapeOf(unsigned char byte, char (&out)[4]) {
    static const char digits[] = "0123456789ABCDEF";
    out[0] = '\\';
    out[1] = 'x';
    // 0x1B gives digits[1] and digits[11], so "\x1B". No NUL follows, so callers must pass the
    // length 4 along.
    out[2] = digits[byte >> 4];
    out[3] = digits[byte & 0xF];
}

}  // namespace

std::string printableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (!movesTheCursor(byte)) {
            out += c;
            continue;
        }
        char escape[4];
        escapeOf(byte, escape);
        out.append(escape, sizeof escape);
    }
    return out;
}

std::string quoted(std::string_view name, InnerQuotes inner) {
    std::string out(1, '"');
    out.reserve(name.size() + 2);
    const auto special = [inner](char c) {
        return movesTheCursor(static_cast<unsigned char>(c)) ||
               (inner == InnerQuotes::Escaped && (c == '"' || c == '\\'));
    };
    // The runs between the bytes to escape go in whole.
    for (std::size_t start = 0; start < name.size();) {
        std::size_t end = start;
        while (end < name.size() && !special(name[end])) ++end;
        out.append(name.substr(start, end - start));
        // The last run reached the end of name, so there is no name[end] to escape.
        if (end == name.size()) break;
        const auto byte = static_cast<unsigned char>(name[end]);
        if (movesTheCursor(byte)) {
            char escape[4];
            escapeOf(byte, escape);
            out.append(escape, sizeof escape);
        } else {
            out.append(1, '\\').append(1, name[end]);
        }
        start = end + 1;
    }
    out += '"';
    return out;
}

void writePrintable(std::FILE* stream, std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (!movesTheCursor(byte)) continue;
        platform::writeStream(stream, name.data() + start, i - start);
        char escape[4];
        escapeOf(byte, escape);
        platform::writeStream(stream, escape, sizeof escape);
        start = i + 1;
    }
    // The tail after the last escape, or the whole name when nothing was escaped.
    platform::writeStream(stream, name.data() + start, name.size() - start);
}

}  // namespace morv
