// Comparing names as the game compares paths on Windows: letter case folded
// by Unicode's simple case folding, and (for paths) '\' and '/' one separator.
//
// A text that is valid UTF-8 is compared code point by code point, each
// folded by the simple case folding of Unicode's CaseFolding.txt (statuses C
// and S; the table is made from that file at build time). A text that is not
// valid UTF-8 folds only its ASCII letters and compares every other byte as
// it is. No normalisation: "ä" and "a" + U+0308 differ, as they do for the
// game.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace morv {

// The simple case folding of c: its mapping of status C or S, else c itself
// (also for values that are not code points).
char32_t simpleCaseFold(char32_t c);

// True when text is well-formed UTF-8: no stray continuation byte, no
// truncated or overlong sequence, no surrogate, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Whether '\' and '/' are one separator (paths) or two different bytes.
enum class Separators { Distinct, OneSeparator };

// The key of text: two texts compare equal exactly when their keys are equal.
// Letters folded as above; with OneSeparator every '\' becomes '/'. The key
// of a valid UTF-8 text is valid UTF-8; that of any other text is not, so
// the two kinds never share a key.
std::string foldedKey(std::string_view text, Separators separators);

// foldedKey into key (its bytes replaced; its room kept for the next call).
void assignFoldedKey(std::string_view text, Separators separators, std::string& key);

// The key of a path as the game looks it up: foldedKey with one separator.
inline std::string gamePathKey(std::string_view path) { return foldedKey(path, Separators::OneSeparator); }

// A text to look for in names, compared by folded keys.
class FoldedPattern {
public:
    FoldedPattern(std::string_view text, Separators separators);

    // Whether the pattern is empty once folded (an empty text).
    bool empty() const { return key_.empty(); }

    // Where the pattern matches name from byte at on: the end of the bytes
    // of name it covers, or nullopt when it does not match there. at must
    // begin a character of name (any byte when name is not valid UTF-8).
    std::optional<std::size_t> matchAt(std::string_view name, std::size_t at) const;

    // The first [begin, end) of name, beginning at or after from at a
    // character of name, that the pattern matches; nullopt when none.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view name, std::size_t from) const;

private:
    std::string key_;
    Separators separators_;
};

// A path prefix as FROM of "-replaceNames --path": it matches a name that
// begins with it as the game compares paths, the match ending at a separator
// or at the end of the name. Separators at the prefix's end are not part of
// it ("textures/" and "textures" are one prefix): "textures" matches
// "textures/a.dds" and "Textures\a.dds", not "texturesX/a.dds" nor
// "common/textures/a.dds".
class GamePathPrefix {
public:
    explicit GamePathPrefix(std::string_view prefix);

    // True when the prefix is nothing but separators (or nothing): it
    // matches no name.
    bool empty() const { return pattern_.empty(); }

    // The number of bytes at the start of name that the prefix covers; the
    // byte after them is a separator or the name's end. nullopt when the
    // prefix does not match.
    std::optional<std::size_t> matchLength(std::string_view name) const;

private:
    FoldedPattern pattern_;
};

// True for the two bytes that separate the parts of a game path.
constexpr bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

// text without the separators at its end.
constexpr std::string_view withoutTrailingSeparators(std::string_view text) {
    while (!text.empty() && isPathSeparator(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace morv
