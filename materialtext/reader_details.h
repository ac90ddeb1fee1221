// The detail lines on standard error about a material text as it is read
// (printed with detailMessage; see messages/detail_texts.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morv::detail {

// A "Type:" line whose value has no digits; value is what follows the keyword.
std::string typeNotANumber(std::size_t line, std::string_view value);

enum class Misspelling {
    NoColon,           // "Shader plain.fx"
    BlankBeforeColon,  // "Texture : a.dds"
    LettersAdded,      // "Textures: a.dds"
};
// A line that looks like a misspelt keyword and is passed over. written is
// the line's first word as typed (with the colon, if any); keyword is the
// keyword it resembles, such as "Texture:".
std::string misspeltKeyword(std::size_t line, Misspelling kind, std::string_view written, std::string_view keyword);

}  // namespace morv::detail
