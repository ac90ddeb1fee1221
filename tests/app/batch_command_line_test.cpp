// The options of the batch commands, every spelling the user may type: each
// accepted one must do what it names, and each misspelling must end with 2
// before anything is read or written, with a detail naming the word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

// Every entry below root with its bytes and its time of last change.
std::map<std::string, std::string> bytesAndTimes(const fs::path& root) {
    std::map<std::string, std::string> entries;
    // The recursive walk does not visit root itself, so its time is stored apart under "."; a file
    // made in root and deleted again would still show there.
    entries["."] = std::to_string(fs::last_write_time(root).time_since_epoch().count());
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // A folder's state is its time alone, which moves when an entry in it is added, removed or
        // renamed.
        std::string state = std::to_string(entry.last_write_time().time_since_epoch().count());
        // A file's state is its time, a colon and its bytes, so a rewrite with the same bytes
        // still differs by its time.
        if (entry.is_regular_file()) state.append(":").append(readText(entry.path().string()));
        // Keys are relative with forward slashes, and the map sorts them, so two snapshots compare
        // equal whatever order the walk takes.
        entries[fs::relative(entry.path(), root).generic_string()] = state;
    }
    return entries;
}

// A mod folder whose name begins with a dash ("-mod"): one mesh, and its text
// edited so that an apply changes the mesh and an export would replace it.
class BatchOptionsTest : public ::testing::Test {
protected:
    // The order matters: the export needs the mesh, fresh must be read before the edit, and the
    // edit must differ from the export so that a forced export and a kept text can be told apart.
    // An ASSERT that fails here also keeps the test body from running.
    void SetUp() override {
        fs::create_directory(mod);
        testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes);
        // The export goes through the tool itself, and its result beside the mesh is the text
        // every case starts from.
        ASSERT_EQ(run({"-getMaterials", "MOD"}).exitCode, 0);
        fresh = readText(text);
        testing::writeText(text, testing::withFirstShaderEdited(fresh));
        // Read last, so that a later difference can only come from the command under test and not
        // from the export above.
        meshBytes = readText(mesh);
    }

    // The arguments are taken by value, so replacing "MOD" leaves the case's own list as written.
    // Only a whole argument equal to "MOD" is replaced. The leading "." keeps the dash from
    // starting the word, and running in dir makes a relative "out" land inside the temporary
    // folder.
    ToolRun run(std::vector<std::string> args) {
        for (std::string& a : args)
            if (a == "MOD") a = (fs::path(".") / "-mod").string();
        return runTool(args, {}, dir.path().string());
    }

    // Must stay the first member: mod, mesh and text are built from it and from each other, in the
    // order of declaration.
    TempDir dir;
    const fs::path mod = dir.path() / "-mod";
    const std::string mesh = (mod / "a.staticMesh").string();
    const std::string text = mesh + ".txt";
    std::string fresh;      // the text as exported
    std::string meshBytes;  // before any apply
};

// What an accepted spelling must have done.
enum class Effect {
    Applied,      // the mesh rewritten, its block shown
    Quiet,        // the mesh rewritten, only the summary shown
    DryRun,       // nothing written, the change shown
    QuietDryRun,  // nothing written, only the summary shown
    Forced,       // the edited text replaced by a fresh export
    Kept,         // the edited text kept (exit 1)
    TextsApart,   // the text exported under "out", the one beside the mesh kept as it was
    NoTextApart,  // an apply with texts under "out", an empty folder: passed over
};

struct SpellingCase {
    const char* name;
    std::vector<std::string> args;  // "MOD" stands for the mod folder as ./-mod
    Effect effect;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class BatchOptionSpelling : public BatchOptionsTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(BatchOptionSpelling, DoesWhatTheOptionNames) {
    const SpellingCase& c = GetParam();
    // Only the apply case gets an "out" folder beforehand. For TextsApart it does not exist yet,
    // so the export has to make it.
    if (c.effect == Effect::NoTextApart) fs::create_directories(dir.path() / "out");
    const ToolRun result = run(c.args);
    // The tool shows the path in the form it was given: a last argument of "-mod" gives
    // "-mod/a.staticMesh", and any other command line gives "./-mod/a.staticMesh", also when an
    // option follows "MOD".
    const std::string shown =
        (fs::path(c.args.back() == "-mod" ? "" : ".") / "-mod" / "a.staticMesh").string();  // as given
    // Both states are read after the run and compared with what SetUp kept: the mesh with its
    // bytes before any apply, the text with the unedited export.
    const bool meshChanged = readText(mesh) != meshBytes;
    const bool textFresh = readText(text) == fresh;
    switch (c.effect) {
    case Effect::Applied:
    case Effect::Quiet:
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(meshChanged);
        // rfind(start, 0) can match only at position 0, so this asks whether the output begins
        // with start. For Quiet the summary has to come first, which rules out a mesh block before
        // it.
        EXPECT_EQ(
            result.output.rfind(c.effect == Effect::Quiet ? "Batch summary: meshes done 1," : "[done] " + shown, 0), 0u)
            << result.output;
        break;
    case Effect::DryRun:
    case Effect::QuietDryRun:
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(meshChanged);
        // The loud dry run must go on from the mesh's line straight to its first change; the quiet
        // one must open with the summary, worded "would change" instead of "done".
        EXPECT_EQ(result.output.rfind(c.effect == Effect::QuietDryRun ? "Batch summary: meshes that would change 1,"
                                                                      : "[would change] " + shown + "\nchange geom",
                                      0),
                  0u)
            << result.output;
        break;
    // Only the text is compared, not the output, since one of these spellings is also quiet.
    case Effect::Forced:
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(textFresh);
        break;
    // Keeping an edited text counts as something left undone, hence exit code 1 although nothing
    // failed.
    case Effect::Kept:
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(textFresh);
        EXPECT_EQ(result.output.rfind("[kept] " + shown, 0), 0u) << result.output;
        break;
    case Effect::TextsApart:
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(textFresh);
        // The text's path below "out" starts below the mod folder, so "-mod" is not part of it.
        EXPECT_EQ(readText((dir.path() / "out" / "a.staticMesh.txt").string()), fresh);
        // The two entries are the mesh and its edited text; a third would mean that the export
        // also wrote beside the mesh.
        EXPECT_EQ(std::distance(fs::directory_iterator(mod), fs::directory_iterator()), 2) << "a file beside the mesh";
        break;
    // The edited text beside the mesh would change it if it were used, so an unchanged mesh shows
    // that only "out" was searched. The whole output is compared: a mesh passed over gets no line
    // of its own, just the count of 1.
    case Effect::NoTextApart:
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(meshChanged);
        EXPECT_EQ(result.output, "Batch summary: meshes done 0, unchanged 0, kept 0, without a text 1, failed 0\n");
        break;
    }
}

// Grouped letters are covered with the number joined ("-qj2") and as the next argument ("-fj",
// "2"). The last case passes the bare "-mod", which works as a path only after "--";
// PathWithADashBeforeTheEnd below is its counterpart.
INSTANTIATE_TEST_SUITE_P(
    Accepted, BatchOptionSpelling,
    ::testing::Values(
        SpellingCase{"NoOption", {"-applyMaterials", "MOD"}, Effect::Applied},
        SpellingCase{"QuietShort", {"-applyMaterials", "-q", "MOD"}, Effect::Quiet},
        SpellingCase{"QuietLong", {"-applyMaterials", "--quiet", "MOD"}, Effect::Quiet},
        SpellingCase{"QuietAfterThePath", {"-applyMaterials", "MOD", "-q"}, Effect::Quiet},
        SpellingCase{"QuietGroupedWithJobs", {"-applyMaterials", "-qj2", "MOD"}, Effect::Quiet},
        SpellingCase{"DryRunShort", {"-applyMaterials", "-n", "MOD"}, Effect::DryRun},
        SpellingCase{"DryRunLong", {"-applyMaterials", "--dry-run", "MOD"}, Effect::DryRun},
        SpellingCase{"DryRunWithJobs", {"-applyMaterials", "--jobs=3", "MOD", "--dry-run"}, Effect::DryRun},
        SpellingCase{"DryRunGroupedQuiet", {"-applyMaterials", "-qn", "MOD"}, Effect::QuietDryRun},
        SpellingCase{"DryRunQuietApart", {"-applyMaterials", "-n", "--quiet", "MOD"}, Effect::QuietDryRun},
        SpellingCase{"ExportKeeps", {"-getMaterials", "MOD"}, Effect::Kept},
        SpellingCase{"ForceShort", {"-getMaterials", "-f", "MOD"}, Effect::Forced},
        SpellingCase{"ForceLong", {"-getMaterials", "--force", "MOD"}, Effect::Forced},
        SpellingCase{"ForceGroupedWithJobs", {"-getMaterials", "-fj", "2", "MOD"}, Effect::Forced},
        SpellingCase{"ForceAfterThePath", {"-getMaterials", "MOD", "-qf"}, Effect::Forced},
        SpellingCase{"TextsApart", {"-getMaterials", "--texts", "out", "MOD"}, Effect::TextsApart},
        SpellingCase{"TextsJoined", {"-getMaterials", "--texts=out", "MOD"}, Effect::TextsApart},
        SpellingCase{"TextsAfterThePath", {"-getMaterials", "MOD", "--texts", "out"}, Effect::TextsApart},
        SpellingCase{"TextsOfApply", {"-applyMaterials", "--texts", "out", "MOD"}, Effect::NoTextApart},
        SpellingCase{"OptionsEnded", {"-applyMaterials", "-q", "--", "MOD"}, Effect::Quiet},
        SpellingCase{"DashPathAfterTheEnd", {"-applyMaterials", "--", "-mod"}, Effect::Applied}),
    testing::CaseName());

struct MisspellingCase {
    const char* name;
    std::vector<std::string> args;
    // A fragment searched for anywhere in the error text, quotes included, so "-n" cannot match by
    // chance inside a longer word.
    const char* named;  // what the detail names
};

class BatchOptionMisspelling : public BatchOptionsTest, public ::testing::WithParamInterface<MisspellingCase> {};

TEST_P(BatchOptionMisspelling, EndsWith2AndTouchesNothing) {
    const MisspellingCase& c = GetParam();
    // Taken after SetUp and over the whole temporary folder, so a stray "out" beside the mod
    // folder would show as an extra entry.
    const auto before = bytesAndTimes(dir.path());
    const ToolRun result = run(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "");
    // The detail must open with the tool and the command, as in "morvMaterials: -applyMaterials:
    // ", so args[0] has to be the command in each case.
    std::string start = "morvMaterials: ";
    start.append(c.args[0]).append(": ");
    EXPECT_EQ(result.errors.rfind(start, 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(c.named), std::string::npos) << result.errors;
    // Exactly one line break means one error and no usage text or second message after it.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_EQ(bytesAndTimes(dir.path()), before);
}

// A bad letter in a group is reported with its whole word ("-qx"), while an option given a value
// it does not take is named without that value ("--quiet"). The -n and -f cases also check that
// the help pointed to is that of the command used.
INSTANTIATE_TEST_SUITE_P(
    Refused, BatchOptionMisspelling,
    ::testing::Values(
        MisspellingCase{
            "DryRunOfExport", {"-getMaterials", "-n", "MOD"}, "\"-n\"; see \"morvMaterials -getMaterials --help\""},
        MisspellingCase{"DryRunLongOfExport", {"-getMaterials", "MOD", "--dry-run"}, "\"--dry-run\"; see"},
        MisspellingCase{
            "ForceOfApply", {"-applyMaterials", "-f", "MOD"}, "\"-f\"; see \"morvMaterials -applyMaterials --help\""},
        MisspellingCase{"ForceLongOfApply", {"-applyMaterials", "--force", "MOD"}, "\"--force\"; see"},
        MisspellingCase{"DryRunRunTogether", {"-applyMaterials", "--dryrun", "MOD"}, "\"--dryrun\"; see"},
        MisspellingCase{"DryRunUnderscore", {"-applyMaterials", "--dry_run", "MOD"}, "\"--dry_run\"; see"},
        MisspellingCase{"DryRunOneDash", {"-applyMaterials", "-dry-run", "MOD"}, "\"-dry-run\"; see"},
        MisspellingCase{"DryRunCapital", {"-applyMaterials", "-N", "MOD"}, "\"-N\"; see"},
        MisspellingCase{"QuietInCapitals", {"-applyMaterials", "--QUIET", "MOD"}, "\"--QUIET\"; see"},
        MisspellingCase{"QuietShortened", {"-applyMaterials", "--qu", "MOD"}, "\"--qu\"; see"},
        MisspellingCase{"QuietWithAValue", {"-applyMaterials", "--quiet=yes", "MOD"}, "\"--quiet\" takes no value"},
        MisspellingCase{"UnknownInAGroup", {"-applyMaterials", "-qx", "MOD"}, "\"-qx\"; see"},
        MisspellingCase{"TextsWithoutAFolder", {"-getMaterials", "MOD", "--texts"}, "\"--texts\" needs a value"},
        MisspellingCase{"TextsEmpty", {"-getMaterials", "--texts=", "MOD"}, "--texts needs a folder"},
        MisspellingCase{"TextsOneDash", {"-getMaterials", "-texts", "out", "MOD"}, "\"-texts\"; see"},
        MisspellingCase{"JobsWithoutANumber", {"-applyMaterials", "MOD", "--jobs"}, "\"--jobs\" needs a value"},
        MisspellingCase{"PathWithADashBeforeTheEnd", {"-applyMaterials", "-mod"}, "\"-mod\"; see"}),
    testing::CaseName());

}  // namespace
}  // namespace morv

namespace morv {
namespace {

// A batch command line without a path names the command's own options, as
// they are, and -listMaterials's help speaks of meshes only.
TEST(BatchUsage, NamesTheCommandsOwnOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string usage;
    };
    // Each command line has options but no path. "T" has to be taken as the value of --texts; read
    // as a path, it would leave nothing missing and no usage to show. The two usages differ where
    // the commands do: -f for the export only, -n, --strict and --backup for the apply only.
    const Case cases[] = {
        {{"-getMaterials", "--texts", "T"},
         "usage: morvMaterials -getMaterials [-j N] [-q] [-f] [--texts DIR] [--] <path>..."},
        {{"-applyMaterials", "-q", "-n"},
         "usage: morvMaterials -applyMaterials [-j N] [-q] [-n] [--strict] [--texts DIR] [--backup DIR] [--] "
         "<path>..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        // Compared whole, so an option added to or dropped from either command needs its usage
        // changed here too.
        EXPECT_EQ(run.errors, "morvMaterials: " + c.args[0] + ": " + c.usage + "\n");
    }
    const std::string listHelp = runTool({"-listMaterials", "--help"}).output;
    EXPECT_EQ(listHelp.find("found exactly"), std::string::npos) << listHelp;
}

}  // namespace
}  // namespace morv
