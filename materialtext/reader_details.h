// The detail lines on standard error about a material text as it is read
// (printed with detailMessage; see messages/detail_texts.h). Each tells a
// line that the reader passes over or reads as best it can, and ends with
// what was made of it: under TextRules::Strict, that the text is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "materialtext/text_rules.h"

namespace morv::detail {

// A "Type:" line whose value has no digits; value is what follows the keyword.
std::string typeNotANumber(std::size_t line, std::string_view value, TextRules rules);
// A "Type:" line whose digits are followed by more than blanks ("3rd", "1.5");
// used is the value read from its leading digits.
std::string typeNotWhole(std::size_t line, std::string_view value, std::int32_t used, TextRules rules);
// A "Type:" number beyond a signed 32-bit type; used is what it reads as.
std::string typeOutOfRange(std::size_t line, std::string_view value, std::int32_t used, TextRules rules);

enum class Misspelling {
    NoColon,           // "Shader plain.fx"
    BlankBeforeColon,  // "Texture : a.dds"
    LettersAdded,      // "Textures: a.dds"
};
// A line that looks like a misspelt keyword and is passed over. written is
// the line's first word as typed (with the colon, if any); keyword is the
// keyword it resembles, such as "Texture:".
std::string misspeltKeyword(std::size_t line, Misspelling kind, std::string_view written, std::string_view keyword,
                            TextRules rules);

// A line that begins with no keyword (nor "//"); word is its first word.
std::string notAKeyword(std::size_t line, std::string_view word, TextRules rules);

// Where a keyword line is not taken: what it would belong to is missing.
enum class Misplaced {
    LevelWithoutGeom,      // "lod" before any "geom"
    MaterialWithoutLevel,  // "Shader:" with no "lod" since the last "geom"
    ValueWithoutMaterial,  // "Technique:", "Type:" or "Texture:" with no taken "Shader:" before it
};
std::string misplacedKeyword(std::size_t line, Misplaced kind, std::string_view keyword, TextRules rules);

// A "geom" or "lod" line whose keyword is followed by more than its number
// ("geometry", "lod 1 far"); written is the line's first word.
std::string nodeLineWithText(std::size_t line, std::string_view written, std::string_view keyword, TextRules rules);

// A second "Technique:" or "Type:" line for the material whose "Shader:"
// line is materialLine.
std::string repeatedValue(std::size_t line, std::string_view keyword, std::size_t materialLine, TextRules rules);

// A material (its "Shader:" line) without a "Technique:" or "Type:" line.
std::string missingValue(std::size_t materialLine, std::string_view keyword, TextRules rules);

// The end of a detail about a text that the merge would read leniently:
// lenient as given, or that strict rules refuse the text.
std::string outcome(std::string_view lenient, TextRules rules);

}  // namespace morv::detail
