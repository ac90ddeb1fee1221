// The edit of -replaceNames on single names, and the rules file.
#include "replace/name_replacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/console.h"
#include "tests/support/case_name.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

struct EditCase {
    const char* name;
    // Applied in order, each to what the one before left: "textures/a" becomes "art/a", then "game
    // art/a", then "%game art/a". Swapping two rules can change the result.
    std::vector<ReplaceRule> rules;
    // With this set a rule acts only when FROM is the entire name: "x/a.dds" stays as it is
    // although "a.dds" stands at its end.
    bool whole;
    bool ignoreCase;
    std::string before;
    std::string after;
    // Last and defaulted, so that rows not about paths can leave it out. When set, letter case and
    // the kind of separator do not matter even with ignoreCase false: FROM "a" matches "A\\x".
    // With TO "b/c/" the result is "b/c\\x", as the separator ending TO gives way to the name's
    // own.
    bool pathPrefix = false;
};

class NameEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(NameEdit, ReplacesAsTheRulesSay) {
    const EditCase& c = GetParam();
    NameReplacement replacement;
    replacement.rules = c.rules;
    replacement.wholeNames = c.whole;
    replacement.ignoreCase = c.ignoreCase;
    replacement.pathPrefix = c.pathPrefix;
    EXPECT_EQ(replacement.applyTo(c.before), c.after);
}

// Matches are taken from the left and do not overlap: "aa" to "b" in "aaaaa" matches at 0 and 2
// and leaves the last letter, giving "bba". What TO brings in is not searched by the same rule, so
// "a" to "aa" comes to an end.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameEdit,
    ::testing::Values(
        EditCase{"EveryOccurrence", {{"a", "bb"}}, false, false, "a/a/xa", "bb/bb/xbb"},
        EditCase{"NotOverlapping", {{"aa", "b"}}, false, false, "aaaaa", "bba"},
        EditCase{"ReplacementNotSearchedAgain", {{"a", "aa"}}, false, false, "aXa", "aaXaa"},
        EditCase{"Shrinks", {{"textures/", ""}}, false, false, "textures/x.dds", "x.dds"},
        EditCase{"NoMatch", {{"q", "r"}}, false, false, "abc", "abc"},
        EditCase{"CaseMatters", {{"Tex", "T"}}, false, false, "tex/TEX/Tex", "tex/TEX/T"},
        EditCase{"IgnoreCaseUnicode", {{"tex\xC3\x89", "t"}}, false, true, "TEX\xC3\x89/TEX\xC3\xA9/TEXE", "t/t/TEXE"},
        EditCase{
            "IgnoreCaseKeepsTheRest", {{"TEXTURES/", "art/"}}, false, true, "Textures/a/textures/B", "art/a/art/B"},
        EditCase{"WholeOnlyAWholeName", {{"a.dds", "b.dds"}}, true, false, "x/a.dds", "x/a.dds"},
        EditCase{"WholeName", {{"a.dds", "b.dds"}}, true, false, "a.dds", "b.dds"},
        EditCase{"WholeNameIgnoringCase", {{"A.DDS", "b.dds"}}, true, true, "a.Dds", "b.dds"},
        EditCase{"WholeNameToEmpty", {{"a", ""}}, true, false, "a", ""},
        EditCase{"Chained",
                 {{"textures/", "art/"}, {"art/", "game art/"}, {"game", "%game"}},
                 false,
                 false,
                 "textures/a",
                 "%game art/a"},
        EditCase{"ChainedWhole", {{"a", "b"}, {"b", "c"}}, true, false, "a", "c"},
        EditCase{"HighBytes", {{"\x80\xFF", "\"q\""}}, false, false, "x\x80\xFFy", "x\"q\"y"},
        EditCase{"PathToWithSeparatorKeepsTheRestsOwn", {{"a", "b/c/"}}, false, false, "A\\x", "b/c\\x", true},
        EditCase{"PathWholeName", {{"a/", "b"}}, false, false, "A", "b", true},
        EditCase{"PathOnlyOnceAtTheStart", {{"a", "a/a"}}, false, false, "a/a", "a/a/a", true},
        EditCase{"PathToNothingDropsOneSeparator", {{"a", ""}}, false, false, "a//x", "/x", true},
        EditCase{"PathWholeComparesAsPaths", {{"a/B.dds", "c"}}, true, false, "A\\b.DDS", "c", true},
        EditCase{"PathWholeNotAPrefix", {{"a", "c"}}, true, false, "a/b", "a/b", true}),
    testing::CaseName());

struct RuleProblemCase {
    const char* name;
    ReplaceRule rule;
    std::string problem;  // empty: usable
};

class RuleProblem : public ::testing::TestWithParam<RuleProblemCase> {};

TEST_P(RuleProblem, NamesWhatAndWhere) { EXPECT_EQ(ruleProblem(GetParam().rule), GetParam().problem); }

// Byte positions in the problem text count from 1 within FROM or TO: the line feed in "bc\n" is
// byte 3. The NUL row gives its length, since a string made from a bare literal would stop before
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleProblem,
    ::testing::Values(
        RuleProblemCase{"Usable", {"a", ""}, ""}, RuleProblemCase{"EmptyFrom", {"", "a"}, "FROM is empty"},
        RuleProblemCase{
            "LineFeedInTo", {"a", "bc\n"}, "TO holds a line feed at byte 3, which no name of a material text can hold"},
        RuleProblemCase{"CarriageReturnInTo",
                        {"a", "\r"},
                        "TO holds a carriage return at byte 1, which no name of a material text can hold"},
        RuleProblemCase{"NulInTo",
                        {"a", std::string("b\0", 2)},
                        "TO holds a NUL byte at byte 2, which no name of a material text can hold"},
        RuleProblemCase{"LineFeedInFrom",
                        {"a\nb", "c"},
                        "FROM holds a line feed at byte 2, which no name of a material text can hold"}),
    testing::CaseName());

// Files that are read; those refused are in the command's table of refused
// command lines, with their detail lines.
struct RulesFileCase {
    const char* name;
    std::string bytes;
    std::vector<ReplaceRule> rules;
};

class RulesFile : public ::testing::TestWithParam<RulesFileCase> {};

TEST_P(RulesFile, GivesItsRulesInOrder) {
    const RulesFileCase& c = GetParam();
    const testing::TempDir dir;
    const std::string path = dir.file("rules.tsv");
    testing::writeBytes(path, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
    std::vector<ReplaceRule> rules;
    HeldMessages messages;
    {
        // The capture lives in its own block, so it has ended by the time messages is examined
        // below.
        MessageCapture capture(messages);
        ASSERT_EQ(readRulesFile(path.c_str(), false, rules), RulesFileRead::Read);
    }
    EXPECT_TRUE(messages.empty());
    // Must stop the test on a mismatch: the loop runs to the size of rules and indexes c.rules
    // with the same number, which would read past its end if more rules came back than expected.
    ASSERT_EQ(rules.size(), c.rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i].from, c.rules[i].from) << i;
        EXPECT_EQ(rules[i].to, c.rules[i].to) << i;
    }
}

// A '#' at the start makes a comment even of a line with a tab. The carriage return in "c\t\r\n"
// belongs to the line end, so TO is empty and not "\r". Blanks are kept on both sides of the tab,
// as they can be part of a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulesFile,
    ::testing::Values(RulesFileCase{"InOrder", "a\tb\nc d\te f\n", {{"a", "b"}, {"c d", "e f"}}},
                      RulesFileCase{"SkipsEmptyAndCommentLines", "# renames\n\na\tb\n#x\ty\n", {{"a", "b"}}},
                      RulesFileCase{"CrLfAndNoLastLineEnd", "a\tb\r\nc\t\r\nd\te", {{"a", "b"}, {"c", ""}, {"d", "e"}}},
                      RulesFileCase{"ByteOrderMark",
                                    "\xEF\xBB\xBF"
                                    "a\tb\n",
                                    {{"a", "b"}}},
                      RulesFileCase{"KeepsBlanksAndHighBytes", " a \t\x80 b \n", {{" a ", "\x80 b "}}}),
    testing::CaseName());

}  // namespace
}  // namespace morv
