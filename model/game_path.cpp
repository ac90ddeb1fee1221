/*
 * Compares names through folded keys: a text is checked as UTF-8 once, then decoded, folded and
 * encoded again one character at a time. Building a key and matching a pattern share that step, so
 * a pattern's stored key is compared with a name without building the name's own key. The check
 * covers the whole text, so a single malformed byte switches all of it to ASCII-only folding. The
 * decoding step tests no bounds itself and relies on the check having passed.
 */
#include "model/game_path.h"

#include <algorithm>
#include <iterator>

#include "model/ascii.h"

namespace morv {
namespace {

struct CaseFoldingPair {
    char32_t from;
    char32_t to;
};

// The generated table: caseFoldingPairs, by code point.
#include "model/case_folding_table.inc"

// Looks for the first neighbours that do not strictly ascend; reaching the end means there are
// none. The >= also rejects a code point listed twice.
static_assert(std::ranges::adjacent_find(caseFoldingPairs, [](const CaseFoldingPair& a,
                                                              const CaseFoldingPair& b) { return a.from >= b.from; }) ==
                  std::end(caseFoldingPairs),
              "the case folding table must be ordered by code point for its binary search");

// The bytes of a sequence that begins with lead, 0 for a byte that begins none.
constexpr std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC2) return 0;  // a continuation byte, or the lead of an overlong pair
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    // Leads from 0xF5 up could only encode values above U+10FFFF.
    if (lead < 0xF5) return 4;
    return 0;
}

constexpr bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One character folded: its key bytes and the bytes it takes in the text.
struct FoldedChar {
    char bytes[4];
    // size and taken can differ: the Kelvin sign U+212A takes three bytes in the text and folds to
    // "k", one key byte.
    std::size_t size;
    std::size_t taken;
};

std::size_t encodeUtf8(char32_t c, char (&out)[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// The character of text at byte at, folded. utf8 tells whether text is valid
// UTF-8 (and at begins a sequence); otherwise each byte is a character.
FoldedChar foldedCharAt(std::string_view text, std::size_t at, bool utf8, Separators separators) {
    FoldedChar out{};
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80 || !utf8) {
        char c = static_cast<char>(asciiLower(lead));
        if (c == '\\' && separators == Separators::OneSeparator) c = '/';
        out.bytes[0] = c;
        out.size = out.taken = 1;
        return out;
    }
    out.taken = sequenceLength(lead);
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
    // C3 84, 0xC3 & 0x1F is 3, and (3 << 6) | 4 is U+00C4, which folds to U+00E4 and is encoded as
    // C3 A4.
    char32_t c = lead & (0x7F >> out.taken);
    for (std::size_t i = 1; i < out.taken; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    out.size = encodeUtf8(simpleCaseFold(c), out.bytes);
    return out;
}

}  // namespace

char32_t simpleCaseFold(char32_t c) {
    if (c < 0x80) return asciiLower(static_cast<unsigned char>(c));
    const auto* found = std::lower_bound(std::begin(caseFoldingPairs), std::end(caseFoldingPairs), c,
                                         [](const CaseFoldingPair& pair, char32_t code) { return pair.from < code; });
    // lower_bound stops at the first entry not below c, which may belong to a later code point, so
    // only an exact hit counts.
    return found != std::end(caseFoldingPairs) && found->from == c ? found->to : c;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = sequenceLength(lead);
        // Must come before the loop, which reads length - 1 bytes after the lead. The subtraction
        // cannot wrap, since at < text.size().
        if (length == 0 || length > text.size() - at) return false;
        for (std::size_t i = 1; i < length; ++i)
            if (!isContinuation(static_cast<unsigned char>(text[at + i]))) return false;
        const auto second = static_cast<unsigned char>(text[at + 1]);
        if (lead == 0xE0 && second < 0xA0) return false;   // overlong three-byte form
        if (lead == 0xED && second >= 0xA0) return false;  // a surrogate
        if (lead == 0xF0 && second < 0x90) return false;   // overlong four-byte form
        if (lead == 0xF4 && second >= 0x90) return false;  // above U+10FFFF
        at += length;
    }
    return true;
}

std::string foldedKey(std::string_view text, Separators separators) {
    std::string key;
    assignFoldedKey(text, separators, key);
    return key;
}

void assignFoldedKey(std::string_view text, Separators separators, std::string& key) {
    const bool utf8 = isValidUtf8(text);
    // text must not view key's own bytes, which are overwritten from here on.
    key.clear();
    // Only a first estimate: folding can lengthen a character, as U+023A (two bytes) becomes
    // U+2C65 (three).
    key.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const FoldedChar c = foldedCharAt(text, at, utf8, separators);
        key.append(c.bytes, c.size);
        at += c.taken;
    }
}

FoldedPattern::FoldedPattern(std::string_view text, Separators separators)
    : key_(foldedKey(text, separators)), separators_(separators) {}

namespace {

// Where key matches name from at on, name's validity given.
std::optional<std::size_t> keyMatchAt(std::string_view key, std::string_view name, std::size_t at, bool utf8,
                                      Separators separators) {
    std::size_t matched = 0;  // key[0, matched) is matched
    while (matched < key.size()) {
        if (at >= name.size()) return std::nullopt;
        const FoldedChar c = foldedCharAt(name, at, utf8, separators);
        // A character must fit whole into what is left of the key; a key that ends partway through
        // its bytes does not match.
        if (c.size > key.size() - matched || key.compare(matched, c.size, c.bytes, c.size) != 0) return std::nullopt;
        matched += c.size;
        at += c.taken;
    }
    // An empty key gets here at once and matches zero bytes at any position.
    return at;
}

}  // namespace

std::optional<std::size_t> FoldedPattern::matchAt(std::string_view name, std::size_t at) const {
    return keyMatchAt(key_, name, at, isValidUtf8(name), separators_);
}

std::optional<std::pair<std::size_t, std::size_t>> FoldedPattern::find(std::string_view name, std::size_t from) const {
    // Checked once here rather than through matchAt, which would scan the whole name again for
    // each start.
    const bool utf8 = isValidUtf8(name);
    for (std::size_t at = from; at < name.size(); ++at) {
        // A match may not start inside a character: sequenceLength is 0 for a continuation byte,
        // so it cannot be decoded.
        if (utf8 && isContinuation(static_cast<unsigned char>(name[at]))) continue;
        if (const auto end = keyMatchAt(key_, name, at, utf8, separators_)) return std::pair{at, *end};
    }
    return std::nullopt;
}

GamePathPrefix::GamePathPrefix(std::string_view prefix)
    : pattern_(withoutTrailingSeparators(prefix), Separators::OneSeparator) {}

std::optional<std::size_t> GamePathPrefix::matchLength(std::string_view name) const {
    // Without this, an empty pattern would match "/a.dds" with length 0, because the byte at 0 is
    // a separator.
    if (pattern_.empty()) return std::nullopt;
    const auto end = pattern_.matchAt(name, 0);
    // For "textures", *end is 8 in both "Textures\a.dds" and "texturesX/a.dds"; name[8] is a
    // separator in the first and 'X' in the second, which is refused. The result counts bytes of
    // name, which can differ from the prefix's own length where folding changes a character's
    // size.
    if (!end || (*end < name.size() && !isPathSeparator(name[*end]))) return std::nullopt;
    return end;
}

}  // namespace morv
