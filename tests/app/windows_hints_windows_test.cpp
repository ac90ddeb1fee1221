// What a Windows user meets first: the hint for a backslash that kept its
// closing quote, and a reason in every detail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/crate_edit.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

const std::string keptQuoteHint =
    "morvMaterials: a backslash before a closing quote keeps the quote on Windows: end the folder without \\ or "
    "write \\\\\n";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

struct QuoteCase {
    const char* name;
    std::vector<std::string> args;  // as the program's own splitting hands them over
    bool hinted;
};

class KeptQuote : public ::testing::TestWithParam<QuoteCase> {};

// --root "D:\My Mods\Städte Mod\" --root D:\basegame D:\My splits into one
// argument that runs on from the folder into the next words.
TEST_P(KeptQuote, IsHintedOnceOnStandardErrorBesideTheCommandsOwnDetails) {
    const ToolRun run = runTool(GetParam().args);
    EXPECT_EQ(occurrences(run.errors, keptQuoteHint), GetParam().hinted ? 1u : 0u) << run.errors;
    EXPECT_EQ(run.output.find("backslash"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, KeptQuote,
    ::testing::Values(
        QuoteCase{"RunOnIntoTheNextWords",
                  {"-checkTextures", "--root",
                   "D:\\My Mods\\St\xC3\xA4"
                   "dte Mod\" --root D:\\basegame D:\\My"},
                  true},
        QuoteCase{"AtTheEndOfTheLine", {"-checkTextures", "--root", "D:\\base", "D:\\My Mods\\Mod\""}, true},
        QuoteCase{"TwoOfThemHintedOnce", {"-listMaterials", "a\" b", "c\" d"}, true},
        QuoteCase{"FolderWithBlanksWithoutAQuote", {"-checkTextures", "--root", "D:\\My Mods\\Mod", "D:\\My"}, false},
        QuoteCase{"QuoteInsideAWord", {"-listMaterials", "a\"b"}, false}),
    [](const ::testing::TestParamInfo<QuoteCase>& caseInfo) { return std::string(caseInfo.param.name); });

// A read-only mesh is refused before anything is written, and its detail
// says why in the system's words.
TEST(WindowsDetails, AReadOnlyMeshIsRefusedWithTheSystemsReason) {
    TempDir dir;
    const std::string mesh = dir.file("crate.staticMesh");
    const std::string text = dir.file("crate.txt");
    writeBytes(mesh, crateEdit().mesh);
    writeBytes(text, crateEdit().text);
    std::filesystem::permissions(mesh,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const ToolRun run = runTool({"-applyMaterial", mesh, text});
    std::filesystem::permissions(mesh, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(run.exitCode, 254);
    const std::string lead = "morvMaterials: " + mesh + ": may not be written: ";
    const std::size_t at = run.errors.find(lead);
    ASSERT_NE(at, std::string::npos) << run.errors;
    const std::string reason = run.errors.substr(at + lead.size(), run.errors.find('\n', at) - at - lead.size());
    EXPECT_FALSE(reason.empty()) << run.errors;
    EXPECT_EQ(readBytes(mesh), crateEdit().mesh);
}

}  // namespace
}  // namespace morv::testing
