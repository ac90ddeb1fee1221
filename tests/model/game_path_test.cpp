/*
 * Checks path comparison at its levels: folding a single code point, telling UTF-8 from other
 * bytes, building a folded key for a text, and finding a prefix or a pattern in a name. The tests
 * walk tables of rows, and a failed row does not stop the rows after it. The later tables build on
 * the earlier rules: a text that is not valid UTF-8 has only its ASCII letters folded, and
 * positions are counted in the bytes of the name as given, not of its key.
 */
#include "model/game_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace morv {
namespace {

// Each row a mapping Unicode's data gives (or a code point it leaves alone):
// a table made from other statuses, or cut short, or by hand, fails a row.
TEST(SimpleCaseFold, FoldsByUnicodeSimpleFolding) {
    const struct {
        char32_t from;
        char32_t to;
        const char* why;
    } rows[] = {
        {U'A', U'a', "ASCII"},
        {U'a', U'a', "already folded"},
        {U'/', U'/', "not a letter"},
        {0xC4, 0xE4, "Latin-1 letter (status C)"},
        {0x416, 0x436, "Cyrillic Zhe (status C)"},
        {0x3A3, 0x3C3, "Greek capital sigma"},
        {0x3C2, 0x3C3, "Greek final sigma folds to sigma"},
        {0x212A, U'k', "Kelvin sign folds to an ASCII letter"},
        {0x1E9E, 0xDF, "capital sharp s: status S, not the F mapping to \"ss\""},
        {0xDF, 0xDF, "sharp s has only a full (F) folding"},
        {0x130, 0x130, "dotted capital I has only F and Turkic (T) foldings"},
        {0x49, 0x69, "dotless I: the common folding, not the Turkic one"},
        {0x10400, 0x10428, "Deseret, beyond the Basic Multilingual Plane"},
        {0x1E921, 0x1E943, "Adlam, among the last entries of the table"},
        {0x110000, 0x110000, "not a code point"},
    };
    // Both sides are widened to integers, so that a failed row prints code points as numbers, also
    // where the value is no printable character or, as 0x110000, no code point at all.
    for (const auto& row : rows)
        EXPECT_EQ(static_cast<std::uint32_t>(simpleCaseFold(row.from)), static_cast<std::uint32_t>(row.to)) << row.why;
}

// Several refused rows lie right beside an accepted one: F4 8F BF BF is U+10FFFF and passes, F4 90
// 80 80 would be U+110000 and fails. The overlong rows spell a small value in too many bytes: E0
// 80 AF would decode to 0x2F, a plain slash.
TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
    const struct {
        // Literals are split after an escape when a hex digit follows: a hex escape takes as many
        // digits as it finds, so "\xA4dte" would read the d and the e as part of the number.
        std::string text;
        bool valid;
    } rows[] = {
        {"", true},
        {"textures/a.dds", true},
        {"St\xC3\xA4"
         "dte",
         true},
        {"\xD0\xA5\xD0\xB0", true},  // Ха
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"St\xC4"
         "dte",
         false},                      // Latin-1
        {"\x80", false},              // a stray continuation byte
        {"\xC3", false},              // cut short at the end
        {"\xC3x", false},             // cut short by an ASCII byte
        {"\xC0\x80", false},          // overlong NUL
        {"\xC1\xBF", false},          // overlong two-byte form
        {"\xE0\x80\xAF", false},      // overlong three-byte form
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF0\x80\x80\xAF", false},  // overlong four-byte form
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},  // a lead byte no sequence has
    };
    for (const auto& row : rows) EXPECT_EQ(isValidUtf8(row.text), row.valid) << testing::PrintToString(row.text);
}

// Keys are equal exactly when the texts compare equal.
TEST(FoldedKey, EqualExactlyWhenTheTextsCompareEqual) {
    const struct {
        std::string a;
        std::string b;
        // OneSeparator gives '/' and '\\' the same key, Distinct keeps them apart; both fold
        // letters.
        Separators separators;
        bool equal;
        const char* why;
    } rows[] = {
        {"Textures\\Props", "textures/PROPS", Separators::OneSeparator, true, "case and separators"},
        {"Textures\\Props", "textures/props", Separators::Distinct, false, "separators kept apart"},
        {"TEXTURES/ST\xC3\x84"
         "DTE",
         "textures/st\xC3\xA4"
         "dte",
         Separators::OneSeparator, true, "Ä and ä"},
        {"\xD0\xA5\xD0\x90\xD0\xA0", "\xD1\x85\xD0\xB0\xD1\x80", Separators::Distinct, true, "Cyrillic ХАР and хар"},
        {"\xE2\x84\xAA", "K", Separators::Distinct, true, "Kelvin sign and K: keys of different lengths"},
        {"\xE1\xBA\x9E", "\xC3\x9F", Separators::Distinct, true, "capital sharp s and sharp s"},
        {"SS", "\xC3\x9F", Separators::Distinct, false, "no full folding: ss is not sharp s"},
        {"a\xCC\x88", "\xC3\xA4", Separators::Distinct, false, "no normalisation"},
        {"ST\xC4"
         "DTE/\xFF",
         "st\xC4"
         "dte/\xFF",
         Separators::OneSeparator, true, "not UTF-8: ASCII letters fold"},
        {"ST\xC4"
         "DTE",
         "ST\xE4"
         "DTE",
         Separators::Distinct, false, "not UTF-8: Latin-1 Ä and ä are other bytes"},
        {"St\xC3\x84"
         "dte\xFF",
         "St\xC3\xA4"
         "dte\xFF",
         Separators::Distinct, false, "a name not valid UTF-8 anywhere compares its non-ASCII bytes as they are"},
        {"\xC3\xA4", "\xC3\xA4\xFF", Separators::Distinct, false, "a prefix is not the whole"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(foldedKey(row.a, row.separators) == foldedKey(row.b, row.separators), row.equal) << row.why;
    // The rows above compare keys with one another; this line fixes the key's own bytes: the
    // backslash becomes '/', D0 A5 becomes D1 85 and ASCII letters become small.
    EXPECT_EQ(gamePathKey("Textures\\\xD0\xA5/A.DDS"), "textures/\xD1\x85/a.dds");
}

// Names x FROM as "-replaceNames --path" matches them: the bytes covered,
// or nullopt.
TEST(GamePathPrefix, MatchesAtTheStartUpToASeparator) {
    const std::string stadte =
        "st\xC3\xA4"
        "dte/";                                                                                         // städte/
    const std::string charakter = "\xD1\x85\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80/";  // характер/
    const struct {
        std::string name;
        std::string from;
        // Counts the matched bytes without the separator that follows: "textures/" and "textures"
        // both cover 8 of "textures/a.dds", so the rest still begins with the name's own
        // separator. STÄDTE covers 7, as Ä takes two bytes.
        std::optional<std::size_t> covered;
    } rows[] = {
        {"textures/a.dds", "textures/", 8},
        {"textures/a.dds", "textures", 8},
        {"Textures\\a.dds", "textures/", 8},
        {"TEXTURES/props/a.dds", "Textures", 8},
        {"textures", "textures/", 8},
        {"textures//a.dds", "textures", 8},
        {"texturesX/a.dds", "textures", std::nullopt},
        {"common/textures/a.dds", "textures/", std::nullopt},
        {"textures/propsX/a.dds", "textures\\props", std::nullopt},
        {"Textures/Props\\a.dds", "textures\\props", 14},
        {"textures\\PROPS", "textures\\props\\", 14},
        {"text", "textures", std::nullopt},
        {"", "textures", std::nullopt},
        {"ST\xC3\x84"
         "DTE\\dach.dds",
         stadte, 7},
        {"St\xC3\xA4"
         "dtebau/dach.dds",
         stadte, std::nullopt},
        {"ST\xC4"
         "DTE/dach.dds",
         stadte, std::nullopt},  // Latin-1 bytes are not UTF-8's
        {"\xD0\xA5\xD0\x90\xD0\xA0\xD0\x90\xD0\x9A\xD0\xA2\xD0\x95\xD0\xA0/\xD0\x9A\xD0\xBE\xD0\xB6\xD0\xB0.dds",
         charakter, 16},
        {"\xD0\xA5\xD0\xB0\xD1\x80\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB5\xD1\x80\xD1\x8B/a.dds", charakter, std::nullopt},
        {"TEXTURES/\xFF.dds", "textures", 8},  // not UTF-8: its ASCII letters still fold
        {"textures/a.dds", "/", std::nullopt},
        {"/a.dds", "\\", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GamePathPrefix(row.from).matchLength(row.name), row.covered)
            << testing::PrintToString(row.name) << " FROM " << testing::PrintToString(row.from);
    // Separators at the end of FROM are not part of the prefix, so one made of nothing else is
    // empty, and the rows above show it matching no name, not even "/a.dds".
    EXPECT_TRUE(GamePathPrefix("/\\/").empty());
    EXPECT_FALSE(GamePathPrefix("t/").empty());
}

// What --ignore-case finds inside a name: [begin, end) in the name's bytes.
TEST(FoldedPattern, FindsTheFirstMatchByFoldedKeys) {
    using Range = std::pair<std::size_t, std::size_t>;
    const struct {
        std::string name;
        std::string pattern;
        // The byte to begin at. The result still counts from the start of the name: from 3, the
        // match at 2 is already passed and the one at 13 is found.
        std::size_t from;
        // The end follows the name's bytes, not the pattern's: "kel" finds the three-byte Kelvin
        // sign and "el", so [0, 5). In valid UTF-8 a match cannot begin inside a character, which
        // is why A4 is not found in C3 A4.
        std::optional<Range> found;
        const char* why;
    } rows[] = {
        {"common/TEXTURES/a.dds", "textures", 0, Range{7, 15}, "inside a name"},
        {"a/Textures/b/textures", "textures", 3, Range{13, 21}, "from an offset on"},
        {"a\\b", "a/b", 0, std::nullopt, "separators kept apart"},
        {"\xE2\x84\xAA"
         "elvin",
         "kel", 0, Range{0, 5}, "a name's character longer than its key"},
        {"kelvin",
         "\xE2\x84\xAA"
         "EL",
         0, Range{0, 3}, "a pattern's character longer than its key"},
        {"x\xC3\x84y", "\xC3\xA4", 0, Range{1, 3}, "Ä by ä"},
        {"\xC3\xA4", "\xA4", 0, std::nullopt, "never inside a character"},
        {"\xC4\xA4\xFF", "\xA4", 0, Range{1, 2}, "not UTF-8: any byte"},
        {"ab", "abc", 0, std::nullopt, "name ends first"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FoldedPattern(row.pattern, Separators::Distinct).find(row.name, row.from), row.found) << row.why;
}

}  // namespace
}  // namespace morv
