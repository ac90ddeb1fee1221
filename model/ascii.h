// Byte-wise text rules that fold only the ASCII letters, never by locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace morv {

constexpr unsigned char asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

// True when a and b have the same length and equal bytes after folding 'A'-'Z'.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace morv
