/*
 * Compares two strings byte by byte with 'A'-'Z' folded; checking lengths first keeps the shared
 * index in range.
 */
#include "model/ascii.h"

namespace morv {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace morv
