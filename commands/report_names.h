// Names on the report lines of -checkTextures: no byte of a name may start a
// line or move the cursor.
#pragma once

#include <string>
#include <string_view>

namespace morv {

// name with each control byte (0x00-0x1F, 0x7F) written as "\xHH".
inline std::string printableName(std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.append("\\x").append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace morv
