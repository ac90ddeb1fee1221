/*
 * Runs a table of command lines through parseOptions and compares what comes back. Each row's
 * words become an argv that is parsed against one small rule table; a usable row is judged by its
 * options, flattened to a string, and by its operands, an unusable one by the result and the shape
 * of the error text. A separate test pins the range of the thread count.
 */
#include "app/command_line_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace morv {
namespace {

enum Option : std::size_t { Jobs, Quiet, DryRun, Texts };
// The order of the rows matters: an option is reported by its index here, so "0=4" in the cases
// below is the jobs rule with the value 4. The two letters of the first row name the same rule,
// and an empty first field leaves just the long name.
constexpr std::array<OptionRule, 4> rules{{
    {"jJ", "jobs", "N", "work on N threads\n"},
    {"q", "quiet", "", "quiet\n"},
    {"n", "dry-run", "", "write nothing\n"},
    {"", "texts", "DIR", "texts under DIR\n"},
}};

struct ParseCase {
    const char* name;
    std::vector<std::string> words;
    bool usable;
    std::string options;                // "rule=value" pieces, in order, joined by ";"
    std::vector<std::string> operands;  // when usable
};

class OptionParse : public ::testing::TestWithParam<ParseCase> {};

// A flag has an empty value, so -qn reads "1=;2=".
std::string describe(const ParsedCommandLine& parsed) {
    std::string text;
    for (const GivenOption& option : parsed.options) {
        if (!text.empty()) text += ";";
        text += std::to_string(option.rule) + "=" + option.value;
    }
    return text;
}

TEST_P(OptionParse, ReadsEveryUsualFormAndRefusesTheRest) {
    std::vector<std::string> words = GetParam().words;
    std::vector<char*> argv;
    // argv points into the strings of words, so words must stay alive and unresized until the
    // parse is over.
    for (std::string& word : words) argv.push_back(word.data());
    ParsedCommandLine parsed;
    ::testing::internal::CaptureStderr();
    // argv starts after the command; its name goes in separately and shows up in the error line.
    const CommandLineParse result = parseOptions("-batch", argv, rules, parsed);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (!GetParam().usable) {
        EXPECT_EQ(result, CommandLineParse::Unusable);
        // One detail line, naming the command and pointing to its help.
        EXPECT_EQ(errors.rfind("morvMaterials: -batch: ", 0), 0u) << errors;
        EXPECT_NE(errors.find("\"morvMaterials -batch --help\"\n"), std::string::npos) << errors;
        // The first newline must also be the last character, which means exactly one line. On
        // empty text both sides would wrap to npos, but the prefix check above has failed by then.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        return;
    }
    ASSERT_EQ(result, CommandLineParse::Usable) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(describe(parsed), GetParam().options);
    EXPECT_EQ(parsed.operands, GetParam().operands);
}

INSTANTIATE_TEST_SUITE_P(
    Words, OptionParse,
    ::testing::Values(
        ParseCase{"SeparateValue", {"-j", "4", "mods"}, true, "0=4", {"mods"}},
        ParseCase{"AttachedValue", {"-j4", "mods"}, true, "0=4", {"mods"}},
        ParseCase{"OtherLetterOfTheSameOption", {"-J", "3", "mods"}, true, "0=3", {"mods"}},
        ParseCase{"LongSeparateValue", {"--jobs", "6", "mods"}, true, "0=6", {"mods"}},
        ParseCase{"LongAttachedValue", {"--jobs=6", "mods"}, true, "0=6", {"mods"}},
        ParseCase{"LongEmptyValue", {"--texts=", "mods"}, true, "3=", {"mods"}},
        ParseCase{"OptionsAfterPaths", {"mods", "-q", "game", "-j", "2"}, true, "1=;0=2", {"mods", "game"}},
        ParseCase{"GroupedFlags", {"-qn", "mods"}, true, "1=;2=", {"mods"}},
        ParseCase{"GroupedFlagsEndingInAValue", {"-qj8", "mods"}, true, "1=;0=8", {"mods"}},
        ParseCase{"ValueThatLooksLikeAnOption", {"--texts", "-x", "mods"}, true, "3=-x", {"mods"}},
        ParseCase{"DashAloneIsAPath", {"-", "-q"}, true, "1=", {"-"}},
        ParseCase{
            "DoubleDashEndsTheOptions", {"-q", "--", "-n", "--jobs=2", "--"}, true, "1=", {"-n", "--jobs=2", "--"}},
        ParseCase{"RepeatedOptionKeptInOrder", {"-j", "1", "-j", "2", "m"}, true, "0=1;0=2", {"m"}},
        ParseCase{"NoWords", {}, true, "", {}}, ParseCase{"UnknownShort", {"-x", "mods"}, false, "", {}},
        ParseCase{"UnknownLetterInAGroup", {"-qx", "mods"}, false, "", {}},
        ParseCase{"UnknownLong", {"--dry", "mods"}, false, "", {}},
        ParseCase{"LongNameWithOneDash", {"-dry-run", "mods"}, false, "", {}},
        ParseCase{"UnknownAfterPaths", {"mods", "--force"}, false, "", {}},
        ParseCase{"ShortValueMissing", {"mods", "-j"}, false, "", {}},
        ParseCase{"LongValueMissing", {"mods", "--jobs"}, false, "", {}},
        ParseCase{"ValueGivenToAFlag", {"--quiet=yes", "mods"}, false, "", {}},
        ParseCase{"LetterCaseOfLongNames", {"--Jobs=2", "mods"}, false, "", {}}),
    testing::CaseName());

TEST(ThreadCount, IsAWholeNumberFromOneTo256) {
    EXPECT_EQ(threadCountFrom("1"), 1u);
    EXPECT_EQ(threadCountFrom("256"), 256u);
    // 0 and 257 lie just outside the range; the last one does not fit in 32 bits and must be
    // refused, not wrapped into range.
    for (const char* refused : {"", "0", "257", "4x", " 4", "-1", "+4", "99999999999"}) {
        EXPECT_EQ(threadCountFrom(refused), std::nullopt) << refused;
    }
    // The default may differ between machines, so just its bounds are checked.
    EXPECT_GE(defaultThreadCount(), 1u);
    EXPECT_LE(defaultThreadCount(), maxThreadCount);
}

}  // namespace
}  // namespace morv
