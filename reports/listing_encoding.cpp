/*
 * Appends byte strings of any content to a caller's string, as CSV fields or as JSON strings. CSV
 * keeps the bytes as they are and only adds quotes. JSON copies well-formed UTF-8, escapes control
 * characters, and writes each byte that is not part of such a sequence as an escape of its own, so
 * the string stays valid and the bytes can be recovered.
 */
#include "reports/listing_encoding.h"

#include <cstddef>
#include <cstdint>

namespace morv {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence of two or more bytes at
// text[at] (no overlong forms, no surrogates, nothing past U+10FFFF), with
// its code point; 0 when none starts there.
std::size_t sequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The lead byte alone cannot rule these out: E0 9F would give a code point below 0x800, ED
        // A0 gives D800, and F4 90 gives 110000.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before byte(1) is read, as a name may end in the middle of a sequence.
    if (text.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i))) return 0;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9.
    codePoint = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    return length;
}

// The characters that stand for single bytes; one of them in a name is
// written byte by byte, so that reading back is never ambiguous.
constexpr std::uint32_t byteCharacters = 0xEF00;
bool standsForAByte(std::uint32_t codePoint) {
    return codePoint >= byteCharacters + 0x80 && codePoint <= byteCharacters + 0xFF;
}

void appendByteCharacter(std::string& out, unsigned char byte) {
    out.append("\\uEF").append(1, hexDigits[byte >> 4]).append(1, hexDigits[byte & 0xF]);
}

void appendAscii(std::string& out, char c) {
    switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
        out.append("\\u00").append(1, hexDigits[byte >> 4]).append(1, hexDigits[byte & 0xF]);
    } else {
        out += c;
    }
}

bool needsCsvQuotes(std::string_view bytes) {
    if (bytes.empty()) return false;
    if (bytes.find_first_of(",\"\r\n") != std::string_view::npos) return true;
    // Blanks at either end are quoted because a reader may trim an unquoted field.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    return isBlank(bytes.front()) || isBlank(bytes.back());
}

}  // namespace

void appendCsvField(std::string& out, std::string_view bytes) {
    if (!needsCsvQuotes(bytes)) {
        out.append(bytes);
        return;
    }
    out += '"';
    for (const char c : bytes) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            appendAscii(out, bytes[at]);
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = sequenceAt(bytes, at, codePoint);
        if (length != 0 && !standsForAByte(codePoint)) {
            out.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        const std::size_t end = at + (length != 0 ? length : 1);
        for (; at < end; ++at) appendByteCharacter(out, static_cast<unsigned char>(bytes[at]));
    }
    out += '"';
}

}  // namespace morv
