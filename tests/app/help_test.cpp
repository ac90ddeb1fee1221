// The help as a user asks for it: --help, -h and /? print every command with
// its options; "COMMAND --help" prints that command's own. Both on standard
// output, with exit status 0, touching no file.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::runTool;
using testing::TempDir;

// One table of commands and their options drives the checks of both the full help and each
// command's own help. The tool runs in an empty folder and its output is searched for whole words,
// so a short option is not mistaken for part of a longer one. A last suite moves the help word
// along the command line and compares the result with the command's plain help.
struct CommandCase {
    const char* name;
    const char* command;
    std::vector<std::string> options;  // every option the command takes, each spelling
};

const std::vector<CommandCase> commands{
    {"GetMaterial", "-getMaterial", {}},
    {"ApplyMaterial", "-applyMaterial", {"--strict"}},
    {"CheckMaterial", "-checkMaterial", {"--strict"}},
    {"GetMaterials", "-getMaterials", {"-j", "--jobs", "-q", "--quiet", "-f", "--force", "--texts", "--"}},
    {"ApplyMaterials",
     "-applyMaterials",
     {"-j", "--jobs", "-q", "--quiet", "-n", "--dry-run", "--strict", "--texts", "--backup", "--backup-append", "--"}},
    {"ReplaceNames",
     "-replaceNames",
     {"--path", "--whole", "--ignore-case", "--in", "--rules", "-n", "--dry-run", "-j", "--jobs", "-q", "--quiet",
      "--backup", "--backup-append"}},
    {"RestoreMeshes",
     "-restoreMeshes",
     {"-f", "--force", "-n", "--dry-run", "--backup", "--backup-append", "-j", "-q", "--"}},
    {"ListMaterials", "-listMaterials", {"--format", "csv", "jsonl", "html", "--bom", "-j", "--jobs"}},
    {"CheckTextures",
     "-checkTextures",
     {"--root", "--format", "text", "csv", "jsonl", "html", "--bom", "--fix-case", "-n", "--dry-run", "-q", "--quiet",
      "--backup", "--backup-append", "-j", "--jobs"}},
};

// True when word stands in text as a word of its own (not inside a longer one).
bool hasWord(const std::string& text, const std::string& word) {
    // The hyphen counts as part of a word, so -j is not found inside --jobs, nor -getMaterial
    // inside -getMaterials. The cast is needed because isalnum is undefined for negative char
    // values.
    const auto isWordByte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    // The search resumes one byte later after a rejected match. For "--" in "--jobs --", the match
    // at 0 fails because j follows, and the one at 7 succeeds at the end of the text.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        // The test for position 0 comes first so that at - 1 cannot wrap around.
        const bool startsWord = at == 0 || !isWordByte(text[at - 1]);
        const bool endsWord = at + word.size() == text.size() || !isWordByte(text[at + word.size()]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// The folder must be empty beforehand. A stray file is recorded as a failure but the run is still
// returned, so the caller's own checks go on.
testing::ToolRun runInEmptyDir(const TempDir& dir, const std::vector<std::string>& args) {
    const testing::ToolRun run = runTool(args, {}, dir.path().string());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "the help wrote a file";
    return run;
}

struct HelpWordCase {
    const char* name;
    std::vector<std::string> args;
};

class FullHelp : public ::testing::TestWithParam<HelpWordCase> {};

TEST_P(FullHelp, NamesEveryCommandAndOption) {
    TempDir dir;
    const testing::ToolRun run = runInEmptyDir(dir, GetParam().args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    for (const CommandCase& command : commands) {
        EXPECT_TRUE(hasWord(run.output, command.command)) << command.command;
        for (const std::string& option : command.options)
            EXPECT_TRUE(hasWord(run.output, option)) << command.command << " " << option;
    }
    for (const char* more : {"--version", "--help", "-h", "/?", "crate.staticMesh.txt", "255", "254"})
        EXPECT_NE(run.output.find(more), std::string::npos) << more;
        // Where to read more: the manual page, which Windows does not have; there
        // the README that the zip holds beside the program.
#if defined(_WIN32)
    EXPECT_NE(run.output.find("README.md beside morvMaterials.exe"), std::string::npos);
    EXPECT_EQ(run.output.find("man morvMaterials"), std::string::npos);
#else
    EXPECT_NE(run.output.find("man morvMaterials"), std::string::npos);
#endif
    EXPECT_EQ(run.output.find("v02"), std::string::npos) << "the old usage text";
}

// The last case shows that a leading --help wins even when a full command line follows it.
INSTANTIATE_TEST_SUITE_P(HelpWords, FullHelp,
                         ::testing::Values(HelpWordCase{"Long", {"--help"}}, HelpWordCase{"Short", {"-h"}},
                                           HelpWordCase{"Windows", {"/?"}}, HelpWordCase{"Capitals", {"--HELP"}},
                                           HelpWordCase{"BeforeOtherWords", {"--help", "-getMaterial", "a", "b"}}),
                         testing::CaseName());

class CommandHelp : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandHelp, NamesTheCommandAndEachOfItsOptionsOnly) {
    const CommandCase& command = GetParam();
    TempDir dir;
    // Both spellings can share one folder because each run has to leave it empty.
    for (const char* helpWord : {"--help", "-h"}) {
        const testing::ToolRun run = runInEmptyDir(dir, {command.command, helpWord});
        EXPECT_EQ(run.exitCode, 0) << helpWord;
        EXPECT_EQ(run.errors, "") << helpWord;
        EXPECT_TRUE(hasWord(run.output, command.command)) << run.output;
        for (const std::string& option : command.options)
            EXPECT_TRUE(hasWord(run.output, option)) << helpWord << ": " << option << " missing from\n" << run.output;
        // Its own help, not the whole one: no other command's usage line.
        for (const CommandCase& other : commands) {
            if (std::string(other.command) == command.command) continue;
            // A usage line is recognised by its line break, two spaces, the command and a space.
            // The final space keeps -getMaterial from matching the line of -getMaterials, and a
            // mention of another command in running text is allowed.
            EXPECT_EQ(run.output.find("\n  " + std::string(other.command) + " "), std::string::npos) << other.command;
        }
    }
    // Letter case of the command word does not matter, as for running it.
    std::string capitals = command.command;
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The outputs must be identical, so the help may not echo the command word as it was typed.
    EXPECT_EQ(runInEmptyDir(dir, {capitals, "--help"}).output, runInEmptyDir(dir, {command.command, "--help"}).output);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandHelp, ::testing::ValuesIn(commands), testing::CaseName());

// Where "--help" stands decides whether it asks for help.
struct PlaceCase {
    const char* name;
    std::vector<std::string> args;
    bool asksForHelp;
};

class HelpWordPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(HelpWordPlace, AsksForTheCommandsHelpOnlyWhereAnOptionCouldStand) {
    TempDir dir;
    // The folder is empty, so operands such as meshes name nothing. When --help is taken as a
    // path, the command has no input and must fail.
    const testing::ToolRun run = runTool(GetParam().args, {}, dir.path().string());
    // The reference output is built from the first argument, so every case has to start with its
    // command word.
    const testing::ToolRun help = runTool({GetParam().args[0], "--help"});
    if (GetParam().asksForHelp) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, help.output);
    } else {
        EXPECT_NE(run.output, help.output);
        // Help exits with 0, so a nonzero status confirms that the word was not taken as a request
        // for it.
        EXPECT_NE(run.exitCode, 0);
    }
}

// In the first case 2 is the value of -j, so --help stands where another option could. After "--"
// the same word is an operand.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HelpWordPlace,
    ::testing::Values(PlaceCase{"BatchAfterAnOption", {"-getMaterials", "-j", "2", "--help"}, true},
                      PlaceCase{"BatchAfterAPath", {"-applyMaterials", "meshes", "-h"}, true},
                      PlaceCase{"BatchAfterTheEndOfOptions", {"-getMaterials", "--", "--help"}, false},
                      PlaceCase{"ReplaceAmongItsOperands", {"-replaceNames", "a", "b", "--help", "meshes"}, true},
                      // The single-file commands take two paths as typed: "--help" there is a path.
                      PlaceCase{"SingleFileAsAMeshPath", {"-getMaterial", "--help", "out.txt"}, false},
                      PlaceCase{"SingleFileAsATextPath", {"-applyMaterial", "m.staticMesh", "--help"}, false}),
    testing::CaseName());

}  // namespace
}  // namespace morv
