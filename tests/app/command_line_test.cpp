// The command line as a user meets it: the built executable, its standard
// output byte for byte and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"
#include "tests/support/usage_text.h"

namespace morv {
namespace {

using testing::readBytes;
using testing::readText;
using testing::runTool;
using testing::TempDir;

using testing::usageText;

// An empty name gives the examples folder itself, which one test below uses as the working
// directory.
std::string examplePath(const char* name) { return std::string(MORV_SOURCE_DIR) + "/examples/" + name; }

// Shared by the usage and the version tests, which both run their arguments through
// runBesideAMesh.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "MESH" and "TEXT" stand for real paths
};

// Runs the tool on args in dir, beside a valid mesh m.staticMesh ("MESH") and
// the path of a text m.txt that does not exist ("TEXT").
testing::ToolRun runBesideAMesh(const TempDir& dir, std::vector<std::string> args) {
    const std::string mesh = dir.file("m.staticMesh");
    testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes);
    for (std::string& a : args) {
        // Only a whole argument is replaced, so options and odd words reach the tool exactly as
        // the case spells them.
        if (a == "MESH") a = mesh;
        if (a == "TEXT") a = dir.file("m.txt");
    }
    return runTool(args);
}

// Every command line below printed the usage text before there was a help
// or drag and drop, and prints it still, byte for byte: scripts match it.
// (--help, -h and /? now print the help; existing paths alone are dropped.)
class PrintsUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(PrintsUsage, AndTouchesNoFile) {
    TempDir dir;
    const testing::ToolRun run = runBesideAMesh(dir, GetParam().args);
    // Usage and version runs exit with 0, while the commands exit with 255 when they succeed and
    // 254 when they fail. A script can therefore tell a command that ran from one that was not
    // recognised.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, usageText);
    // The mesh is still the sole entry, so neither the text named by TEXT nor a stray temporary
    // file was left behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.staticMesh"});
}

// The cases sit close to valid input on purpose: one trailing space, one extra letter or an option
// in the second place is enough to get the usage text. MeshAndAMissingPath depends on m.txt not
// existing, because existing paths alone would count as dropped files.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, PrintsUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}}, UsageCase{"OptionOnly", {"-getMaterial"}},
        UsageCase{"ApplyOptionOnly", {"-applyMaterial"}}, UsageCase{"OnePathOnly", {"-getMaterial", "MESH"}},
        UsageCase{"ApplyWithOnePath", {"-applyMaterial", "MESH"}},
        UsageCase{"TrailingSpace", {"-getMaterial ", "MESH", "TEXT"}},
        UsageCase{"MissingDash", {"getMaterial", "MESH", "TEXT"}},
        UsageCase{"OtherCharacterForDash", {"/getMaterial", "MESH", "TEXT"}},
        UsageCase{"ExtraLetter", {"-getMaterialz", "MESH", "TEXT"}}, UsageCase{"Shortened", {"-get", "MESH", "TEXT"}},
        UsageCase{"EmptyOption", {"", "MESH", "TEXT"}},
        UsageCase{"OptionInPositionTwo", {"MESH", "-getMaterial", "TEXT"}},
        UsageCase{"OptionInPositionThree", {"MESH", "TEXT", "-applyMaterial"}}, UsageCase{"MissingPathAlone", {"TEXT"}},
        UsageCase{"MeshAndAMissingPath", {"MESH", "TEXT"}}, UsageCase{"MeshAndAnOption", {"MESH", "-q"}},
        UsageCase{"HelpWithOneDash", {"-help"}}, UsageCase{"HelpWithoutDash", {"help"}},
        UsageCase{"QuestionMarkWithDash", {"-?"}}, UsageCase{"HelpAfterAPath", {"MESH", "--help"}},
        UsageCase{"HelpLetterAfterAPath", {"MESH", "-h"}}, UsageCase{"HelpWithTrailingSpace", {"--help "}},
        UsageCase{"VersionWithTrailingSpace", {"--version "}}, UsageCase{"VersionWithoutDash", {"version"}},
        UsageCase{"VersionExtraLetter", {"--versions"}}, UsageCase{"VersionThreeDashes", {"---version"}},
        UsageCase{"VersionInPositionTwo", {"MESH", "--version"}},
        UsageCase{"VersionInPositionThree", {"MESH", "TEXT", "--version"}}),
    testing::CaseName());

class VersionOption : public ::testing::TestWithParam<UsageCase> {};

// The version comes from the CMake project, the one place it is written.
TEST_P(VersionOption, PrintsTheProjectVersionAndTouchesNoFile) {
    TempDir dir;
    const testing::ToolRun run = runBesideAMesh(dir, GetParam().args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, std::string("morvMaterials ") + MORV_PROJECT_VERSION + "\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.staticMesh"});
}

// One or two dashes and any letter case are accepted as long as the option comes first, and words
// after it are ignored. The near misses, such as three dashes or the second position, are among
// the usage cases above.
INSTANTIATE_TEST_SUITE_P(CommandLines, VersionOption,
                         ::testing::Values(UsageCase{"Long", {"--version"}}, UsageCase{"Short", {"-version"}},
                                           UsageCase{"Capitals", {"--VERSION"}}, UsageCase{"Mixed", {"-VeRsIoN"}},
                                           UsageCase{"BeforeACommandsPaths", {"--version", "MESH", "TEXT"}},
                                           UsageCase{"BeforeAnotherOption", {"-version", "-getMaterial"}}),
                         testing::CaseName());

struct OptionCase {
    const char* name;
    const char* option;
};

class ExportOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ExportOption, AnyLetterCaseRunsTheExport) {
    TempDir dir;
    const std::string text = dir.file("out.txt");
    // The shipped mesh is read in place; the output goes to the temporary folder, so the source
    // tree stays unchanged.
    const testing::ToolRun run = runTool({GetParam().option, examplePath("crate.staticMesh"), text});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, "");
    // The prefix is nine characters long, counting the space after the colon. On an empty file
    // substr gives an empty string, so the check fails instead of throwing.
    EXPECT_EQ(readText(text).substr(0, 9), "// FILE: ");
}

INSTANTIATE_TEST_SUITE_P(Options, ExportOption,
                         ::testing::Values(OptionCase{"Exact", "-getMaterial"}, OptionCase{"Capitals", "-GETMATERIAL"},
                                           OptionCase{"Small", "-getmaterial"}, OptionCase{"Mixed", "-gEtMaTeRiAl"}),
                         testing::CaseName());

TEST(CommandLine, ExportOfTheExampleMatchesTheShippedText) {
    TempDir dir;
    // Run beside the example, so that the header names it as the shipped text does.
    const testing::ToolRun run =
        runTool({"-getMaterial", "crate.staticMesh", dir.file("crate.txt")}, {}, examplePath(""));
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readText(dir.file("crate.txt")), testing::textFileBytes(readText(examplePath("crate.txt"))));
}

// Keeps the shipped mesh and crateExample() in step, so tests on a built mesh also hold for the
// shipped one. Whoever changes one has to change the other.
TEST(CommandLine, ExampleMeshIsWhatTheBuilderMakes) {
    EXPECT_EQ(readBytes(examplePath("crate.staticMesh")), testing::buildMesh(testing::crateExample()).bytes);
}

TEST(CommandLine, FurtherArgumentsChangeNothing) {
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes);
    const testing::ToolRun plain = runTool({"-getMaterial", mesh, dir.file("a.txt")});
    // The extra words look like a second command with paths that do not exist. If the tool acted
    // on them, the exit status or the text would differ from the plain run.
    const testing::ToolRun extra = runTool({"-getMaterial", mesh, dir.file("b.txt"), "-applyMaterial", "x", "y"});
    EXPECT_EQ(plain.exitCode, 255);
    EXPECT_EQ(extra.exitCode, 255);
    // The texts can be equal because both runs name the same mesh in the header, and the header
    // does not hold the path of the text.
    EXPECT_EQ(readText(dir.file("a.txt")), readText(dir.file("b.txt")));

    // Applies the text just exported from this mesh, so the counts agree and no warning is due.
    // The option is spelled in another letter case, and a fourth word must be ignored here too.
    const testing::ToolRun apply = runTool({"-ApplyMaterial", mesh, dir.file("a.txt"), "ignored"});
    EXPECT_EQ(apply.exitCode, 255);
    EXPECT_EQ(apply.output, "");
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // "DIR" stands for the test's directory, "MESH" for a valid mesh
    const char* output;
};

class CommandFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandFailure, ExitsWith254AndSaysWhy) {
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes);
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        // rfind with position 0 tests for a prefix, and substr(3) keeps what follows it:
        // "DIR/out.txt" becomes the temporary folder plus "/out.txt". Empty arguments pass through
        // untouched, as some cases need them.
        if (a.rfind("DIR", 0) == 0) a = dir.path().string() + a.substr(3);
        if (a == "MESH") a = mesh;
    }
    const testing::ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, GetParam().output);
    // A failed command must leave a valid mesh in the folder byte for byte as it was, whether or
    // not the case names it.
    EXPECT_EQ(readBytes(mesh), testing::buildMesh(testing::crateExample()).bytes);
}

// A file that cannot be opened for reading gives two lines, the general one and then the one of
// the command; a text that cannot be written gives one. Both apply cases lack the mesh as well as
// the text, yet the expected message is about the text alone, so the text has to be dealt with
// before the mesh.
INSTANTIATE_TEST_SUITE_P(Commands, CommandFailure,
                         ::testing::Values(FailureCase{"ExportEmptyMeshPath",
                                                       {"-getMaterial", "", "DIR/out.txt"},
                                                       "ERROR! FILE OPEN FAILED!\nERROR! Unable to import mesh!\n"},
                                           FailureCase{"ExportMissingMesh",
                                                       {"-getMaterial", "DIR/none.staticMesh", "DIR/out.txt"},
                                                       "ERROR! FILE OPEN FAILED!\nERROR! Unable to import mesh!\n"},
                                           FailureCase{"ExportEmptyMaterialPath",
                                                       {"-getMaterial", "MESH", ""},
                                                       "ERROR! Unable to write material file!\n"},
                                           FailureCase{"ExportIntoMissingDirectory",
                                                       {"-getMaterial", "MESH", "DIR/no/such/dir/out.txt"},
                                                       "ERROR! Unable to write material file!\n"},
                                           FailureCase{"ApplyMissingText",
                                                       {"-applyMaterial", "DIR/none.staticMesh", "DIR/none.txt"},
                                                       "ERROR! FILE OPEN FAILED!\nERROR! unable to readMaterialText\n"},
                                           FailureCase{
                                               "ApplyEmptyPaths",
                                               {"-applyMaterial", "", ""},
                                               "ERROR! FILE OPEN FAILED!\nERROR! unable to readMaterialText\n"}),
                         testing::CaseName());

TEST(CommandLine, ExportOfAnUnloadableMeshLeavesAnExistingTextAlone) {
    TempDir dir;
    const std::string mesh = dir.file("cut.staticMesh");
    std::vector<std::uint8_t> bytes = testing::buildMesh(testing::crateExample()).bytes;
    // Cuts the mesh in the middle of an attribute block. That block starts at offset 37 and needs
    // 24 bytes, so it would end at 61; with 60 bytes in the file, 60 - 37 = 23 remain, one too
    // few. These are the numbers in the message expected below, so another length here changes
    // that message or where loading stops.
    bytes.resize(60);
    testing::writeBytes(mesh, bytes);
    const std::string text = dir.file("old.txt");
    testing::writeText(text, "my edits\n");
    const testing::ToolRun run = runTool({"-getMaterial", mesh, text});
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output,
              "ERROR! Corrupt mesh file: vertexAttributes at offset 37 needs 24 bytes but 23 remain\n"
              "ERROR! Unable to import mesh!\n");
    // The mesh has to load before the text is opened for writing; opening it earlier would empty a
    // file the user may have edited by hand.
    EXPECT_EQ(readText(text), "my edits\n");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"cut.staticMesh", "old.txt"}));
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

// Names outside ASCII reach the tool as UTF-8 bytes and are written back
// into the header unchanged (on Windows through the UTF-8 code page).
TEST(CommandLine, PathsOutsideAsciiWork) {
    testing::TempDir dir;
    // A hex escape takes in every hex digit that follows it, so the underscore and the dot also
    // serve to end the escapes. A letter from a to f placed directly after one would become part
    // of it.
    const std::string mesh = dir.file("Kiste_\xC3\xA4\xC3\xB6\xC3\xBC_\xE7\xAE\xB1.staticMesh");
    const std::string text = dir.file("Kiste_\xC3\xA4\xC3\xB6\xC3\xBC.txt");
    testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes);
    const testing::ToolRun exported = testing::runTool({"-getMaterial", mesh, text});
    // Stops here on failure, because the steps below need the exported text.
    ASSERT_EQ(exported.exitCode, 255) << exported.output;
    // The whole first line must match, newline included, so a path that was cut short or
    // re-encoded fails the check.
    EXPECT_EQ(testing::readText(text).rfind(testing::textFileBytes("// FILE: " + mesh + "\n"), 0), 0u);
    const testing::ToolRun applied = testing::runTool({"-applyMaterial", mesh, text});
    EXPECT_EQ(applied.exitCode, 255) << applied.output;
    // Applying an unedited export has to give back the same mesh byte for byte, and a changed name
    // would have sent the result to another file or failed to open this one.
    EXPECT_EQ(testing::readBytes(mesh), testing::buildMesh(testing::crateExample()).bytes);
}

}  // namespace
}  // namespace morv
