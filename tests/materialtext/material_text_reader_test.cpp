/*
 * Checks how a text becomes a material set, from single lines up to whole files. The first tests
 * drive the line reader, the blank test and the keyword match directly. The later ones put a text
 * into a buffer or a temporary file, read it, and compare a short rendered picture of the result
 * with the one stated in a table. The last part does the same for the line numbers recorded next
 * to the set. Each table row is a test of its own with its own buffer or directory, so rows can be
 * added or removed freely.
 */
#include "materialtext/material_text_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "materialtext/line_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_set_text.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// A compact picture of a set, so that tables can state what a text builds:
// "G" per geometry node, " L" per level, "  M [shader] [technique] type {[texture]...}".
std::string render(const MaterialSet& set) {
    // Each texture gets its own brackets, so an empty name still shows: two empty textures give
    // "{[][]}", no texture gives "{}". Trailer words are left out, so a test that cares about them
    // has to compare them itself.
    std::string out;
    for (const GeomNode& geom : set) {
        out += "G\n";
        for (const LodNode& lod : geom) {
            out += " L\n";
            for (const Material& m : lod) {
                out += "  M [" + m.shader + "] [" + m.technique + "] " + std::to_string(m.type) + " {";
                for (const std::string& t : m.textures) out += "[" + t + "]";
                out += "}\n";
            }
        }
    }
    return out;
}

// Parses a text without going through the disk. The size goes along with the pointer, so a NUL
// inside the text does not cut it short. The set holds its names as strings of its own, which is
// why the local buffer may go away on return.
MaterialSet parse(const std::string& text) {
    FileBuffer buffer;
    testing::fillBuffer(buffer, text.data(), text.size());
    return testing::parseMaterialSet(buffer);
}

// ---------------------------------------------------------------- readLine

struct Step {
    // False where the call must report that no text is left; the text field is then not looked at.
    bool given;
    std::string text;  // the line given, if given
    // Where the cursor must stand after the call, in bytes from the start of the data. After a
    // line it is on the line end that closed the line, not behind it.
    std::size_t cursor;
};

struct ReadLineCase {
    const char* name;
    std::string data;
    // Byte offset at which the reader starts; it may lie at or past the end of the data.
    std::size_t startCursor;
    std::vector<Step> steps;
};

class ReadLine : public ::testing::TestWithParam<ReadLineCase> {};

// One reader serves all steps of a case, so each call goes on from where the call before left the
// cursor. The steps therefore depend on their order.
TEST_P(ReadLine, GivesLinesAndMovesTheCursor) {
    const ReadLineCase& c = GetParam();
    FileBuffer buffer;
    testing::fillBuffer(buffer, c.data.data(), c.data.size());
    const auto* begin = reinterpret_cast<const char*>(buffer.data.get());
    LineReader reader{&buffer, c.startCursor};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& step = c.steps[i];
        // A marker whose address lies outside the buffer, set anew for each step so that a line
        // left over from the step before cannot pass for a result.
        const std::string_view untouched = "untouched";
        std::string_view line = untouched;
        EXPECT_EQ(reader.readLine(line), step.given);
        EXPECT_EQ(reader.cursor, step.cursor);
        if (step.given) {
            EXPECT_EQ(line, step.text);
            // A view into the text, not a copy.
            EXPECT_TRUE(line.data() >= begin && line.data() + line.size() <= begin + c.data.size());
        } else {
            // The addresses are compared, not the texts: this proves that the view was not
            // assigned at all when there was no line to give.
            EXPECT_EQ(line.data(), untouched.data()) << "nothing is given";
        }
    }
}

// A call skips any run of line ends, then gives the bytes up to the next line end and stops on it.
// So "ab\ncd\n" gives "ab" with the cursor at 2 and "cd" at 5. One byte is still left then, which
// gives an empty line at 6; only a call that starts at the end gives nothing. A NUL cuts the text
// that is given but not the line: in "a\0b\ncd" the line is "a", yet the cursor moves on to the LF
// at 3.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLine,
    ::testing::Values(
        ReadLineCase{"NoData", "", 0, {{false, "", 0}, {false, "", 0}}},
        ReadLineCase{"LfEnds", "ab\ncd\n", 0, {{true, "ab", 2}, {true, "cd", 5}, {true, "", 6}, {false, "", 6}}},
        ReadLineCase{"CrEnds", "ab\rcd", 0, {{true, "ab", 2}, {true, "cd", 5}, {false, "", 5}}},
        ReadLineCase{"CrLfEnds", "ab\r\ncd\r\n", 0, {{true, "ab", 2}, {true, "cd", 6}, {true, "", 8}, {false, "", 8}}},
        ReadLineCase{"RunsOfLineEndsAreSwallowed",
                     "\r\n\n\rab\n\n\r\ncd",
                     0,
                     {{true, "ab", 6}, {true, "cd", 12}, {false, "", 12}}},
        ReadLineCase{"OnlyLineEndsGiveOneEmptyLine", "\r\n\r\n\n", 0, {{true, "", 5}, {false, "", 5}}},
        ReadLineCase{"BlanksAreKept", " \t a \r", 0, {{true, " \t a ", 5}, {true, "", 6}}},
        ReadLineCase{"NulEndsTheTextNotTheLine", "a\0b\ncd"s, 0, {{true, "a", 3}, {true, "cd", 6}}},
        ReadLineCase{"NulFirst", "\0ab\nc"s, 0, {{true, "", 3}, {true, "c", 5}}},
        ReadLineCase{"ShortLine", "abc\n", 0, {{true, "abc", 3}, {true, "", 4}}},
        ReadLineCase{
            "LinesOfAnyLengthAreGivenWhole", "abc\nabcd\nx", 0, {{true, "abc", 3}, {true, "abcd", 8}, {true, "x", 10}}},
        ReadLineCase{"AVeryLongLineIsGivenWhole",
                     std::string(100000, 'a') + "\rb",
                     0,
                     {{true, std::string(100000, 'a'), 100000}, {true, "b", 100002}, {false, "", 100002}}},
        ReadLineCase{"LeadingLineEndsAreSkipped", "\r\n\r\nabc\r\n", 0, {{true, "abc", 7}, {true, "", 9}}},
        ReadLineCase{"StartsAtTheCursor", "abc\nde", 1, {{true, "bc", 3}, {true, "de", 6}}},
        ReadLineCase{"CursorAtEnd", "abc", 3, {{false, "", 3}}},
        ReadLineCase{"CursorBeyondEnd", "abc", 9, {{false, "", 9}}}),
    testing::CaseName());

// ---------------------------------------------------------------- blanks

struct BlankCase {
    const char* name;
    // Unsigned, so that bytes from 0x80 up keep their value whether or not plain char is signed.
    unsigned char byte;
    bool blank;
};

class Blanks : public ::testing::TestWithParam<BlankCase> {};

TEST_P(Blanks, AreSkippedBeforeText) {
    const BlankCase& c = GetParam();
    EXPECT_EQ(isBlank(c.byte), c.blank);
    // Two copies of the byte show that a whole run is skipped. For a tab only "k" is left, size 1;
    // for 0x7F nothing is skipped and the size stays 3.
    const char text[] = {static_cast<char>(c.byte), static_cast<char>(c.byte), 'k'};
    EXPECT_EQ(skipBlanks(std::string_view(text, 3)).size(), c.blank ? 1u : 3u);
}

// The cases sit on both sides of each border: 0x00 and 0x01, 0x20 and 0x21, 0x7F and 0x80. High
// bytes count as blank, and this is what lets a keyword be found behind a UTF-8 byte order mark,
// whose first byte is 0xEF.
INSTANTIATE_TEST_SUITE_P(Bytes, Blanks,
                         ::testing::Values(BlankCase{.name = "Nul", .byte = 0x00, .blank = false},
                                           BlankCase{.name = "Byte01", .byte = 0x01, .blank = true},
                                           BlankCase{.name = "Tab", .byte = 0x09, .blank = true},
                                           BlankCase{.name = "Lf", .byte = 0x0A, .blank = true},
                                           BlankCase{.name = "Cr", .byte = 0x0D, .blank = true},
                                           BlankCase{.name = "Byte1F", .byte = 0x1F, .blank = true},
                                           BlankCase{.name = "Space", .byte = 0x20, .blank = true},
                                           BlankCase{.name = "Bang", .byte = 0x21, .blank = false},
                                           BlankCase{.name = "Letter", .byte = 'a', .blank = false},
                                           BlankCase{.name = "Tilde", .byte = 0x7E, .blank = false},
                                           BlankCase{.name = "Delete", .byte = 0x7F, .blank = false},
                                           BlankCase{.name = "Byte80", .byte = 0x80, .blank = true},
                                           BlankCase{.name = "NoBreakSpace", .byte = 0xA0, .blank = true},
                                           BlankCase{.name = "BomStart", .byte = 0xEF, .blank = true},
                                           BlankCase{.name = "ByteFF", .byte = 0xFF, .blank = true}),
                         testing::CaseName());

TEST(SkipBlanks, StopsAtNulAndAtTheEnd) {
    // The sv suffix takes the length from the literal, so the NUL and the bytes behind it belong
    // to both strings. Three blanks are skipped, then the NUL stops the run although another blank
    // follows it.
    EXPECT_EQ(skipBlanks(" \t\xA0\0 x"sv), "\0 x"sv);
    EXPECT_EQ(skipBlanks(" \t\xA0"sv), ""sv);
    EXPECT_EQ(skipBlanks(""sv), ""sv);
}

// ---------------------------------------------------------------- keywords

struct KeywordCase {
    const char* name;
    const char* keyword;
    const char* line;
    bool matches;
};

class MatchKeyword : public ::testing::TestWithParam<KeywordCase> {};

// The whole keyword has to stand at the start of the line, so a line that ends first fails: "Shad"
// does not match "Shader:". What comes after the keyword plays no part, and a blank inside it, as
// in "Type :", is a difference like any other.
TEST_P(MatchKeyword, IsACaseFoldedPrefixTest) {
    const KeywordCase& c = GetParam();
    EXPECT_EQ(startsWithKeyword(c.line, c.keyword), c.matches);
}

// Upper and lower case ASCII letters differ by 0x20, but so do '@' and '`', '[' and '{', and the
// bytes 0xC0 and 0xE0. Those cases fail if the folding ever reaches beyond A to Z. Non-ASCII bytes
// match only themselves, while a letter next to them still folds.
INSTANTIATE_TEST_SUITE_P(
    Keywords, MatchKeyword,
    ::testing::Values(KeywordCase{.name = "Exact", .keyword = "geom", .line = "geom", .matches = true},
                      KeywordCase{.name = "Prefix", .keyword = "geom", .line = "geometry", .matches = true},
                      KeywordCase{.name = "LineUpperCase", .keyword = "geom", .line = "GEOM1", .matches = true},
                      KeywordCase{
                          .name = "KeywordMixedCase", .keyword = "Shader:", .line = "sHADER:x", .matches = true},
                      KeywordCase{.name = "EdgeLettersFold", .keyword = "az", .line = "AZ", .matches = true},
                      KeywordCase{.name = "EmptyKeyword", .keyword = "", .line = "anything", .matches = true},
                      KeywordCase{.name = "LineEndsFirst", .keyword = "Shader:", .line = "Shad", .matches = false},
                      KeywordCase{.name = "EmptyLine", .keyword = "lod", .line = "", .matches = false},
                      KeywordCase{.name = "Differs", .keyword = "Shader:", .line = "Shadow:", .matches = false},
                      KeywordCase{.name = "MissingColon", .keyword = "Shader:", .line = "Shader x", .matches = false},
                      KeywordCase{.name = "BlankBeforeColon", .keyword = "Type:", .line = "Type :", .matches = false},
                      KeywordCase{.name = "AtSignIsNoLetter", .keyword = "@", .line = "`", .matches = false},
                      KeywordCase{.name = "BracketIsNoLetter", .keyword = "[", .line = "{", .matches = false},
                      KeywordCase{.name = "NonAsciiDoesNotFold", .keyword = "\xC0", .line = "\xE0", .matches = false},
                      KeywordCase{.name = "NonAsciiEqual", .keyword = "\xC0x", .line = "\xC0X", .matches = true}),
    testing::CaseName());

// ---------------------------------------------------------------- readMaterialText on files

// A text read for an apply keeps no copy of a name: every name is a view
// into the bytes read, and stays valid when the text is moved.
TEST(ReadMaterialTextViews, NamesAreViewsIntoTheTextAndSurviveAMove) {
    testing::TempDir dir;
    const std::string path = dir.file("materials.txt");
    // The names range from empty to 5000 bytes. The second level is left without a material, and
    // the last material has neither a technique nor a type line.
    testing::writeText(path,
                       "geom\nlod\nShader: a shader name longer than any short string.fx\nTechnique: T\n"
                       "Type: 3\nTexture: first.dds\nTexture:   \nlod\ngeom\nlod\nShader: s.fx\n"
                       "Texture: " +
                           std::string(5000, 'x') + "\n");
    // The blank texture line shows as "[]", the missing technique as an empty name and the missing
    // type as 0.
    const std::string expected =
        "G\n L\n  M [a shader name longer than any short string.fx] [T] 3 {[first.dds][]}\n"
        " L\nG\n L\n  M [s.fx] [] 0 {[" +
        std::string(5000, 'x') + "]}\n";
    MaterialText read;
    TextOrigin origin;
    // Asserted, since after a failed read there would be no text to look into below.
    ASSERT_TRUE(readMaterialText(path.c_str(), read, origin));

    // The views must still point at live bytes once the buffer has a new owner. The range checked
    // below is therefore taken from the object moved to, not from the one moved from.
    MaterialText text = std::move(read);
    const char* first = reinterpret_cast<const char*>(text.bytes.data.get());
    // An empty name passes wherever it points, since a material without a technique line has no
    // bytes in the text to refer to. Any other name has to lie inside the buffer from its first
    // byte to its last.
    const auto inText = [&](std::string_view name) {
        return name.empty() || (name.data() >= first && name.data() + name.size() <= first + text.bytes.size);
    };
    for (const MaterialView& m : text.views.materials) {
        EXPECT_TRUE(inText(m.shader)) << m.shader;
        EXPECT_TRUE(inText(m.technique)) << m.technique;
    }
    for (const std::string_view t : text.views.textures) EXPECT_TRUE(inText(t)) << t;
    EXPECT_EQ(render(testing::setOf(text.views)), expected);
    EXPECT_EQ(origin.materialLine(1, 0, 0), 11u);
}

// What a caller might hold before a read. The trailer words and the empty second node are details
// that a failed read must leave alone just as much as the names.
MaterialSet heldSet() {
    Material m;
    m.type = 5;
    m.shader = "held.fx";
    m.textures = {"held.dds"};
    m.trailerWords = {1, 2, 3, 4, 5, 6};
    return MaterialSet{GeomNode{LodNode{m}}, GeomNode{}};
}

// What the test puts at the path before the read: nothing, a directory, or a file with the bytes
// of the case.
enum class Source { Missing, Directory, File };

struct FileCase {
    const char* name;
    Source source;
    // Written only for Source::File; the other two kinds ignore it.
    std::string bytes;
    bool read;
    // All that the read may print to stdout; empty for a read that succeeds.
    std::string output;
    std::string set;  // rendered; when not read, the held set
};

class ReadMaterialTextFile : public ::testing::TestWithParam<FileCase> {};

// A failed read prints its message and leaves the caller's set as it was. A successful one prints
// nothing and replaces the old content completely, even when the text holds no node.
TEST_P(ReadMaterialTextFile, FailsWithMessageOrReplacesTheSet) {
    const FileCase& c = GetParam();
    testing::TempDir dir;
    const std::string path = dir.file("materials.txt");
    if (c.source == Source::Directory) std::filesystem::create_directory(path);
    if (c.source == Source::File) testing::writeText(path, c.bytes);

    MaterialSet set = heldSet();
    ::testing::internal::CaptureStdout();
    const bool read = testing::readMaterialSet(path.c_str(), set);
    // Fetching the output also ends the capture. It comes right after the read, so that only the
    // reader's own output is compared and the messages of later checks are not swallowed.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(render(set), c.set);
    if (!c.read) {
        // The rendered picture does not show trailer words, so they need this check of their own.
        EXPECT_EQ(set[0][0][0].trailerWords, heldSet()[0][0][0].trailerWords);
    }
}

// Has to agree with heldSet() as render() shows it: the lone "G" at the end is the empty second
// node. Whoever changes one must change the other.
const std::string heldRendered = "G\n L\n  M [held.fx] [] 5 {[held.dds]}\nG\n";

// A file of zero bytes fails like a missing one and keeps the held set. A file with nothing but
// line ends or a comment header is read with success and empties the set.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadMaterialTextFile,
    ::testing::Values(FileCase{"Missing", Source::Missing, "", false, "ERROR! FILE OPEN FAILED!\n", heldRendered},
                      FileCase{"Empty", Source::File, "", false, "ERROR! FILE OPEN FAILED!\n", heldRendered},
                      FileCase{"Directory", Source::Directory, "", false, "ERROR! FILE OPEN FAILED!\n", heldRendered},
                      FileCase{"OnlyLineEndsEmptiesTheSet", Source::File, "\r\n\n", true, "", ""},
                      FileCase{"HeaderOnlyEmptiesTheSet", Source::File, "// FILE: x\n//\n\n", true, "", ""},
                      FileCase{"ContentReplacesTheSet", Source::File, "geom0\n lod0\n  Shader: new.fx\n", true, "",
                               "G\n L\n  M [new.fx] [] 0 {}\n"}),
    testing::CaseName());

// ---------------------------------------------------------------- rules

struct RuleCase {
    const char* name;
    std::string text;
    // What render() must give; an empty string means that the set has no geometry node.
    std::string set;
};

class Rules : public ::testing::TestWithParam<RuleCase> {};

// A line is taken only where its parent exists: a level needs a geometry node, a shader needs a
// level in the current node, and technique, type and texture lines need a material in the current
// level. A new node or level closes the material before it. Lines without a parent are dropped and
// do not stop the reading.
TEST_P(Rules, BuildTheSet) { EXPECT_EQ(render(parse(GetParam().text)), GetParam().set); }

// In "ShaderBeforeLastGeomsFirstLod" the second "geom" has no level yet, so shader b and the three
// lines after it are dropped rather than added to the first node. After "lod" the technique tc
// still has no material and goes too; then shader c opens one, and td becomes its technique.
// Within a material a later technique or type replaces the earlier one, while textures add up: t1,
// t2 and x, y give "[t2]" and "{[x][y]}".
INSTANTIATE_TEST_SUITE_P(
    Text, Rules,
    ::testing::Values(
        RuleCase{"OnlyBlankLines", "   \n\t\t\n\xA0\n", ""},
        RuleCase{"FullMaterial",
                 "geom0\n lod0\n\n  Shader: s\n  Technique: t\n  Type: 3\n   Texture: a\n   Texture: b\n",
                 "G\n L\n  M [s] [t] 3 {[a][b]}\n"},
        RuleCase{"GeomNumbersAreNotRead", "geom7\ngeom7\ngeom0\n lod9\n lod9\n", "G\nG\nG\n L\n L\n"},
        RuleCase{"LodBeforeAnyGeom", "lod0\n  Shader: s\ngeom0\n lod0\n  Shader: t\n", "G\n L\n  M [t] [] 0 {}\n"},
        RuleCase{"ShaderBeforeAnyGeom", "Shader: a\nTechnique: t\nTexture: x\ngeom\n", "G\n"},
        RuleCase{"ShaderBeforeFirstLodAndItsLines",
                 "geom0\n  Shader: a\n  Technique: ta\n  Type: 5\n   Texture: xa\n lod0\n  Shader: b\n",
                 "G\n L\n  M [b] [] 0 {}\n"},
        RuleCase{"ShaderBeforeLastGeomsFirstLod",
                 "geom\nlod\nShader: a\ngeom\nShader: b\nTechnique: tb\nType: 3\nTexture: xb\nlod\n"
                 "Technique: tc\nShader: c\nTechnique: td\n",
                 "G\n L\n  M [a] [] 0 {}\nG\n L\n  M [c] [td] 0 {}\n"},
        RuleCase{"LinesBeforeAnyShader", "geom\nlod\nTechnique: t\nType: 4\nTexture: x\nShader: s\n",
                 "G\n L\n  M [s] [] 0 {}\n"},
        RuleCase{"LinesAfterLod", "geom\nlod\nShader: s\nlod\nTechnique: t\nType: 4\nTexture: x\n",
                 "G\n L\n  M [s] [] 0 {}\n L\n"},
        RuleCase{"LinesAfterGeom", "geom\nlod\nShader: s\ngeom\nTechnique: t\nType: 4\nTexture: x\n",
                 "G\n L\n  M [s] [] 0 {}\nG\n"},
        RuleCase{"LastTechniqueAndTypeWinTexturesAccumulate",
                 "geom\nlod\nShader: a\nTechnique: t1\nType: 1\nTexture: x\nTexture: y\nTechnique: t2\nType: 2\n"
                 "Shader: b\nTexture: z\n",
                 "G\n L\n  M [a] [t2] 2 {[x][y]}\n  M [b] [] 0 {[z]}\n"},
        RuleCase{"MaterialWithoutTypeLineGetsZero", "geom\nlod\nShader: a\nType: 9\nShader: b\nTechnique: t\n",
                 "G\n L\n  M [a] [] 9 {}\n  M [b] [t] 0 {}\n"},
        RuleCase{"KeywordsInAnyCase", "GEOM\n Lod\n  SHADER: s\n  tEcHnIqUe: t\n  TYPE: 3\n   texture: x\n",
                 "G\n L\n  M [s] [t] 3 {[x]}\n"},
        RuleCase{"KeywordsArePrefixes", "geometry\nLOD2\nShader:x\nTechnique:y\nType:4z\nTexture:w\n",
                 "G\n L\n  M [x] [y] 4 {[w]}\n"},
        RuleCase{"KeywordsWithoutColon", "geom\nlod\nShader s\nShader: a\nTechnique t\nType 4\nTexture x\n",
                 "G\n L\n  M [a] [] 0 {}\n"},
        RuleCase{"BlankBeforeColon", "geom\nlod\nShader : s\nShader: a\nTechnique : t\nType : 4\nTexture : x\n",
                 "G\n L\n  M [a] [] 0 {}\n"},
        RuleCase{"BlanksAndHighBytesBeforeKeywords", "\t geom\n\x80\xFF lod\n\x01\x1F Shader: s\n\xA0Technique: t\n",
                 "G\n L\n  M [s] [t] 0 {}\n"},
        RuleCase{"ByteOrderMarkOnFirstLine", "\xEF\xBB\xBFgeom0\n lod0\n  Shader: s\n", "G\n L\n  M [s] [] 0 {}\n"},
        RuleCase{"DeleteByteHidesKeyword", "\x7Fgeom\ngeom\n\x7Flod\nlod\n\x7FShader: s\n", "G\n L\n"},
        RuleCase{"NamesKeepInnerAndTrailingBlanks", "geom\nlod\nShader:   a b \t \nTechnique:\tx  y\nTexture: p q \n",
                 "G\n L\n  M [a b \t ] [x  y] 0 {[p q ]}\n"},
        // After a keyword only 0x01-0x20 are skipped: UTF-8 ("\xC3\xBC" is u-umlaut, "\xD0\x9F" Cyrillic Pe) and
        // Latin-1 bytes open a name, while the same bytes before a keyword are still passed over.
        RuleCase{"NamesKeepLeadingNonAsciiBytes",
                 "geom\nlod\nShader: \xC3\xBC"
                 "ber/wood.fx\nTechnique:\t\xD0\x9F\xD0\xB0\nTexture:\xFF\xFEx\x80\n"
                 "Texture: \x01\xA0 y\n\xA0Texture: \xE9t\xE9\n",
                 "G\n L\n  M [\xC3\xBC"
                 "ber/wood.fx] [\xD0\x9F\xD0\xB0] 0 {[\xFF\xFEx\x80][\xA0 y][\xE9t\xE9]}\n"},
        RuleCase{"EmptyNames", "geom\nlod\nShader:\t \nTechnique:\nTexture:\nTexture:   \n",
                 "G\n L\n  M [] [] 0 {[][]}\n"},
        RuleCase{"NulEndsLineText", "geom\nlod\nShader: ab\0cd\nTechnique: t\0\nSha\0der: x\nTexture: \0y\n"s,
                 "G\n L\n  M [ab] [t] 0 {[]}\n"}),
    testing::CaseName());

// ---------------------------------------------------------------- the type number

struct TypeCase {
    const char* name;
    std::string text;  // what follows "Type:"
    std::int32_t type;
};

class TypeNumber : public ::testing::TestWithParam<TypeCase> {};

// An optional sign and the digits right behind it are read, up to the first other byte. Without a
// digit there the type is 0, so " - 5" and " --3" both give 0, while " 12 34" gives 12.
TEST_P(TypeNumber, IsReadModulo2To32) {
    // The case text follows the colon directly, so each case brings its own blanks. The shader
    // line has to come first, or the type line would be dropped for want of a material.
    const MaterialSet set = parse("geom\nlod\nShader: s\nType:" + GetParam().text + "\n");
    // The sizes are asserted, because indexing into an empty level further down would be undefined
    // behaviour.
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(set[0].size(), 1u);
    ASSERT_EQ(set[0][0].size(), 1u);
    EXPECT_EQ(set[0][0][0].type, GetParam().type);
}

// Both " 2147483648" and " -2147483648" end here: 2 to the 31 and its negative are the same value
// modulo 2 to the 32.
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// Large numbers wrap and do not clamp. 99999999999 less 23 times 4294967296 is 1215752191, which
// fits a signed 32-bit value as it is. 4294967295 is above the signed range and comes out as -1.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TypeNumber,
    ::testing::Values(TypeCase{"Nothing", "", 0}, TypeCase{"BlanksOnly", "  \t ", 0}, TypeCase{"Letters", " abc", 0},
                      TypeCase{"NoBlank", "5", 5},
                      TypeCase{"HighBytesBefore",
                               "\xA0\xFF"
                               "9",
                               9},
                      TypeCase{"LeadingZeros", " 007", 7}, TypeCase{"Plus", " +12", 12}, TypeCase{"Minus", " -7", -7},
                      TypeCase{"DigitsThenLetters", " 12abc", 12}, TypeCase{"DigitsThenBlankThenDigits", " 12 34", 12},
                      TypeCase{"MinusThenBlank", " - 5", 0}, TypeCase{"PlusThenBlank", " + 5", 0},
                      TypeCase{"TwoSigns", " --3", 0}, TypeCase{"TwoTo32", " 4294967296", 0},
                      TypeCase{"TwoTo32MinusOne", " 4294967295", -1}, TypeCase{"TwoTo31", " 2147483648", int32Min},
                      TypeCase{"Int32Min", " -2147483648", int32Min}, TypeCase{"Int32Max", " 2147483647", 2147483647},
                      TypeCase{"WrapsModulo2To32", " 99999999999", 1215752191},
                      TypeCase{"NegativeWraps", " -99999999999", -1215752191}),
    testing::CaseName());

// ---------------------------------------------------------------- line ends

struct LineEndCase {
    const char* name;
    std::vector<std::string> ends;  // used in turn, line after line
    // When false, the text stops right after its last line, with no line end behind it.
    bool finalEnd;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, GiveTheSameSet) {
    // The last line is a level with nothing below it. If a last line without a line end were lost,
    // the final " L" of the expected picture would be missing.
    static const std::vector<std::string> lines = {"// FILE: m.staticMesh",
                                                   "//",
                                                   "",
                                                   "geom0",
                                                   " lod0",
                                                   "",
                                                   "  Shader: s",
                                                   "  Technique: t",
                                                   "  Type: 2",
                                                   "   Texture: a",
                                                   "   Texture: b",
                                                   "",
                                                   " lod1",
                                                   "",
                                                   "  Shader: u",
                                                   "  Type: -3",
                                                   "",
                                                   "geom1",
                                                   " lod0"};
    const LineEndCase& c = GetParam();
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || c.finalEnd) text += c.ends[i % c.ends.size()];
    }
    EXPECT_EQ(render(parse(text)), "G\n L\n  M [s] [t] 2 {[a][b]}\n L\n  M [u] [] -3 {}\nG\n L\n");
}

// "\n\r" is not one line end but two, so "LfCr" puts an extra empty line after each line. Empty
// lines carry no meaning here, so the set must not change.
INSTANTIATE_TEST_SUITE_P(
    Ends, LineEnds,
    ::testing::Values(LineEndCase{.name = "Lf", .ends = {"\n"}, .finalEnd = true},
                      LineEndCase{.name = "LfNoFinal", .ends = {"\n"}, .finalEnd = false},
                      LineEndCase{.name = "CrLf", .ends = {"\r\n"}, .finalEnd = true},
                      LineEndCase{.name = "CrLfNoFinal", .ends = {"\r\n"}, .finalEnd = false},
                      LineEndCase{.name = "Cr", .ends = {"\r"}, .finalEnd = true},
                      LineEndCase{.name = "CrNoFinal", .ends = {"\r"}, .finalEnd = false},
                      LineEndCase{.name = "Mixed", .ends = {"\r\n", "\n", "\r"}, .finalEnd = true},
                      LineEndCase{.name = "MixedNoFinal", .ends = {"\n", "\r", "\r\n"}, .finalEnd = false},
                      LineEndCase{.name = "LfCr", .ends = {"\n\r"}, .finalEnd = true},
                      LineEndCase{.name = "EmptyLinesEverywhere", .ends = {"\n\n\r\n\r", "\n"}, .finalEnd = true}),
    testing::CaseName());

// ---------------------------------------------------------------- long lines

// Lines of any length are read whole, on purpose: a 500-byte line limit would
// silently empty the set (a long mesh path in the comment header) or drop
// everything after a long name, and an apply would then write a cut-down set.
struct LongLineCase {
    const char* name;
    std::size_t headerLength;  // bytes of the comment header line
    // At least 10, the length of "  Shader: "; whatever is left over becomes the name.
    std::size_t lineLength;    // bytes of the Shader line, indentation included
};

class LongLinesAreReadWhole : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLinesAreReadWhole, NotCutAt500Bytes) {
    const LongLineCase& c = GetParam();
    const std::string indent = "  Shader: ";
    std::string name;
    // The letters run from a to z and start again, so a piece lost or swapped inside a long name
    // shows in the text as well as in the length. A line length of 20 leaves room for
    // "abcdefghij".
    for (std::size_t i = 0; name.size() + indent.size() < c.lineLength; ++i)
        name.push_back(static_cast<char>('a' + i % 26));
    std::string header = "// FILE: ";
    // The prefix has 9 bytes, so a length of 20 adds 11 times 'p'. A length below 9 would cut into
    // the prefix itself.
    header.resize(c.headerLength, 'p');

    testing::TempDir dir;
    const std::string path = dir.file("long.txt");
    // What stands behind the long line matters as much as the line: the technique, the texture and
    // the second node show that reading goes on in the right place.
    testing::writeText(
        path, header + "\n//\n\ngeom0\n lod0\n\n" + indent + name + "\n  Technique: after\n   Texture: t\n\ngeom1\n");
    MaterialSet set;
    ASSERT_TRUE(testing::readMaterialSet(path.c_str(), set));
    // Asserted, as the next check indexes down to the first material.
    ASSERT_EQ(render(set), "G\n L\n  M [" + name + "] [after] 0 {[t]}\nG\n");
    EXPECT_EQ(set[0][0][0].shader.size() + indent.size(), c.lineLength);
}

// "Header600" has the long line ahead of all content, "Name600" in the middle of it. The other
// rows have shader lines just below 500 bytes, exactly at 500, past twice that, and far beyond.
INSTANTIATE_TEST_SUITE_P(Lengths, LongLinesAreReadWhole,
                         ::testing::Values(LongLineCase{"Header600", 600, 20}, LongLineCase{"Name600", 20, 610},
                                           LongLineCase{"Line499", 20, 499}, LongLineCase{"Line500", 500, 500},
                                           LongLineCase{"Line1001", 1001, 1001},
                                           LongLineCase{"Line70000", 70000, 70000}),
                         testing::CaseName());

// ---------------------------------------------------------------- where each part begins

// "G@n" per geometry node, " L@n" per level, "  M@n" per material, and
// "H@n path" for a header: the lines the origin records.
std::string renderOrigin(const MaterialSet& set, const TextOrigin& origin) {
    // The set gives the shape and the origin is asked about each part in it. A part whose line was
    // not recorded therefore shows up as "@0" and is not passed over.
    std::string out;
    // Lines count from 1, which leaves 0 free to mean that no header was found.
    if (origin.headerLine != 0) out += "H@" + std::to_string(origin.headerLine) + " " + origin.headerMeshPath + "\n";
    for (std::size_t g = 0; g < set.size(); ++g) {
        out += "G@" + std::to_string(origin.geomLine(g)) + "\n";
        for (std::size_t l = 0; l < set[g].size(); ++l) {
            out += " L@" + std::to_string(origin.levelLine(g, l)) + "\n";
            for (std::size_t m = 0; m < set[g][l].size(); ++m)
                out += "  M@" + std::to_string(origin.materialLine(g, l, m)) + "\n";
        }
    }
    return out;
}

// With LF ends: the header at 1, geom at 4, lods at 5 and 10, materials at
// 6, 8 and 11 (none with all its lines: their details name those lines too);
// the header is no suspect line.
const std::string originText =
    "// FILE: dir/crate.staticMesh\n//\n\ngeom0\n lod0\n  Shader: a\n  Type: 1\n  Shader: b\n\n lod1\n  Shader: c\n";

struct OriginCase {
    const char* name;
    std::string lineEnd;  // in place of each LF of originText
};

class TextOriginLines : public ::testing::TestWithParam<OriginCase> {};

TEST_P(TextOriginLines, CountEveryLineEndOnce) {
    std::string text;
    // Only the LFs are exchanged. The single character is wrapped in a string because both
    // branches of the conditional need a common type.
    for (const char c : originText) text += c == '\n' ? GetParam().lineEnd : std::string(1, c);
    FileBuffer buffer;
    testing::fillBuffer(buffer, text.data(), text.size());
    MaterialSet set;
    TextOrigin origin;
    ::testing::internal::CaptureStderr();
    // The name passed here is the one that the messages on stderr begin with; no file of that name
    // is opened, as the text comes from the buffer.
    set = testing::parseMaterialSet(buffer, &origin, "t.txt");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "morvMaterials: t.txt: line 6: the material has no \"Technique:\" line; its technique is empty\n"
              "morvMaterials: t.txt: line 8: the material has no \"Technique:\" line; its technique is empty\n"
              "morvMaterials: t.txt: line 8: the material has no \"Type:\" line; type 0 is used\n"
              "morvMaterials: t.txt: line 11: the material has no \"Technique:\" line; its technique is empty\n"
              "morvMaterials: t.txt: line 11: the material has no \"Type:\" line; type 0 is used\n");
    EXPECT_EQ(origin.suspectLines, 5u);
    EXPECT_EQ(renderOrigin(set, origin), "H@1 dir/crate.staticMesh\nG@4\n L@5\n  M@6\n  M@8\n L@10\n  M@11\n");
    // A place outside the set gives 0 instead of a neighbour's line. Here there is one node with
    // two levels, and the second level has one material, so each of these indices is one too far.
    EXPECT_EQ(origin.geomLine(1), 0u);
    EXPECT_EQ(origin.levelLine(0, 2), 0u);
    EXPECT_EQ(origin.materialLine(0, 1, 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, TextOriginLines,
                         ::testing::Values(OriginCase{"Lf", "\n"}, OriginCase{"CrLf", "\r\n"}, OriginCase{"Cr", "\r"}),
                         testing::CaseName());

struct OriginRuleCase {
    const char* name;
    std::string text;
    // What renderOrigin() must give for the set and the origin together.
    std::string origin;  // rendered
};

class TextOriginRules : public ::testing::TestWithParam<OriginRuleCase> {};

// Lines that were dropped must not be recorded. Otherwise the recorded lines would shift against
// the indices of the set, and a later part would be reported at the wrong place.
TEST_P(TextOriginRules, RecordOnlyWhatTheSetHolds) {
    FileBuffer buffer;
    testing::fillBuffer(buffer, GetParam().text.data(), GetParam().text.size());
    MaterialSet set;
    TextOrigin origin;
    origin.headerLine = 99;  // whatever it held is replaced
    set = testing::parseMaterialSet(buffer, &origin, "t.txt");
    EXPECT_EQ(renderOrigin(set, origin), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextOriginRules,
    ::testing::Values(
        OriginRuleCase{"LeadingEmptyLinesCount", "\n\r\n\rgeom0\n", "G@4\n"},
        OriginRuleCase{"UntakenLinesLeaveNoMark", "lod0\n  Shader: x\ngeom0\n  Shader: y\n lod0\n", "G@3\n L@5\n"},
        OriginRuleCase{"HeaderAfterAKeywordIsNoHeader", "geom0\n// FILE: late.staticMesh\n", "G@1\n"},
        OriginRuleCase{"OnlyTheFirstHeaderCounts", "// FILE: a.staticMesh\n// FILE: b.staticMesh\n",
                       "H@1 a.staticMesh\n"},
        OriginRuleCase{"HeaderAfterAByteOrderMark", "\xEF\xBB\xBF// FILE: x y.staticMesh \n", "H@1 x y.staticMesh \n"},
        OriginRuleCase{"NoHeader", "//\ngeom0\n", "G@2\n"}),
    testing::CaseName());

}  // namespace
}  // namespace morv
