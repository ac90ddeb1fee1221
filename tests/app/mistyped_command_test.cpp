// A command word with a slip of the fingers: the usage text and its status
// exactly as before on standard output, and on standard error a hint naming
// the command meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/test_files.h"
#include "tests/support/usage_text.h"

namespace morv {
namespace {

using testing::runTool;
using testing::TempDir;

using testing::usageText;

// Every word the help names a command by.
const std::vector<std::string> commandWords{"-getMaterial",    "-applyMaterial", "-checkMaterial", "-getMaterials",
                                            "-applyMaterials", "-replaceNames",  "-listMaterials", "-checkTextures",
                                            "--help",          "--version"};

std::string hintFor(const std::string& typed, const std::string& meant) {
    return "morvMaterials: unknown command \"" + typed + "\"; did you mean \"" + meant +
           "\"? (morvMaterials --help lists every command)\n";
}

// The four slips, one letter off in the middle of the word, where no other
// command word is as near.
std::vector<std::string> slipsOf(const std::string& word) {
    const std::size_t middle = word.size() / 2;
    std::string changed = word;
    changed[middle] = changed[middle] == 'q' ? 'z' : 'q';
    std::string missing = word;
    missing.erase(middle, 1);
    std::string added = word;
    added.insert(middle, 1, 'q');
    std::string swapped = word;
    std::swap(swapped[middle], swapped[middle + 1]);
    return {changed, missing, added, swapped};
}

TEST(MistypedCommand, EveryCommandWordOneLetterOffIsNamedOnStandardErrorAlone) {
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    testing::writeBytes(mesh, {1, 2, 3});
    for (const std::string& word : commandWords) {
        bool withPaths = false;
        for (const std::string& slip : slipsOf(word)) {
            SCOPED_TRACE(slip);
            ASSERT_NE(slip, word);
            // With its paths and without: both command lines print the usage text.
            withPaths = !withPaths;
            const testing::ToolRun run =
                withPaths ? runTool({slip, mesh, dir.file("m.txt")}) : runTool({slip, "mod/meshes"});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output, usageText);
            EXPECT_EQ(run.errors, hintFor(slip, word));
        }
    }
    EXPECT_EQ(testing::readBytes(mesh), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.staticMesh"});
}

struct HintCase {
    const char* name;
    std::string typed;
    std::string hint;  // "" for none
};

class UsageHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(UsageHint, StandardOutputAndStatusStayTheUsageText) {
    const testing::ToolRun run = runTool({GetParam().typed, "mod/meshes"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, usageText);
    EXPECT_EQ(run.errors, GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(
    Words, UsageHint,
    ::testing::Values(HintCase{"TheIssuesExample", "-listMaterial", hintFor("-listMaterial", "-listMaterials")},
                      HintCase{"InCapitals", "-LISTMATERIAL", hintFor("-LISTMATERIAL", "-listMaterials")},
                      HintCase{"TwoLettersOff", "-chekMaterail", hintFor("-chekMaterail", "-checkMaterial")},
                      HintCase{"NearestOfTwo", "-getMaterialz", hintFor("-getMaterialz", "-getMaterial")},
                      HintCase{"HelpWithOneDash", "-help", hintFor("-help", "--help")},
                      HintCase{"ThreeLettersOff", "-lstMatrialz", ""}, HintCase{"FarWord", "-frobnicate", ""},
                      HintCase{"ShortWord", "-x", ""}, HintCase{"WithoutADash", "listMaterial", ""},
                      HintCase{"ACommandItself", "-getMaterial", ""}),
    testing::CaseName());

}  // namespace
}  // namespace morv
