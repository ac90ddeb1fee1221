// A low limit of open files (prlimit --nofile, soft and hard alike) slows a
// batch down instead of failing its meshes: every mesh is done at any -j,
// or, below what one mesh needs, the batch is refused at its start with one
// detail and nothing touched. The reports read every mesh at every limit
// from 16 on, as they do without one. A single mesh whose new file the
// limit refuses is told so, never as a file to make writable.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/seam_run.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::ToolRun;

constexpr int meshCount = 200;

// letter, number and a slash ("r3/"): a name's first folder. (Made with
// snprintf: GCC 12 warns falsely about a short literal joined to a number.)
std::string folderName(char letter, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%d/", letter, number);
    return name;
}

std::string meshName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "m%d.staticMesh", number);
    return name;
}

std::vector<std::string> withinFiles(int limit) {
    const std::string n = std::to_string(limit);
    return {"prlimit", "--nofile=" + n + ":" + n};
}

// The reports, read at no limit and at limit with threads: the same bytes.
void expectReportsAsWithoutALimit(const testing::TempDir& dir, int limit, const char* threads) {
    const std::vector<std::vector<std::string>> reports = {
        {"-listMaterials", "--format", "csv", "-j", threads, "mod"},
        {"-checkTextures", "--root", "game", "-j", threads, "mod"},
    };
    for (const std::vector<std::string>& args : reports) {
        SCOPED_TRACE(args[0]);
        const ToolRun free = testing::runTool(args, {}, dir.path().string());
        const ToolRun limited = testing::runTool(args, withinFiles(limit), dir.path().string());
        EXPECT_EQ(limited.exitCode, free.exitCode);
        EXPECT_EQ(limited.errors, free.errors);
        EXPECT_EQ(limited.output, free.output);
    }
}

// One limit a case, so that the cases run side by side.
class OpenFileLimit : public ::testing::TestWithParam<int> {};

TEST_P(OpenFileLimit, SlowsTheBatchDownAndNeverFailsAMesh) {
    MORV_SKIP_UNLESS(testing::FaultTool::Prlimit);
    const int limit = GetParam();
    // In memory where there is a file system there: the runs' syncs then
    // wait for no disk (the limit is the process's, whatever the files are on).
    std::error_code noMemoryFolder;
    const testing::TempDir dir(fs::is_directory("/dev/shm", noMemoryFolder) ? fs::path("/dev/shm")
                                                                            : fs::temp_directory_path());
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "game");
    const std::vector<std::uint8_t> crate = testing::buildMesh(testing::crateExample()).bytes;
    for (int i = 0; i < meshCount; ++i) {
        const std::string name = folderName('f', i % 10) + meshName(i);
        fs::create_directories((dir.path() / "mod" / name).parent_path());
        testing::writeBytes((dir.path() / "mod" / name).string(), crate);
        if (i % 10 == 0)
            fs::create_hard_link(dir.path() / "mod" / name, dir.path() / "game" / meshName(i));  // in place
    }
    ASSERT_EQ(testing::runTool({"-getMaterials", "-q", "mod"}, {}, dir.path().string()).exitCode, 0);
    const std::string all = std::to_string(meshCount);
    std::string names = "crate/";  // what the meshes' texture names begin with
    int round = 0;
    for (const char* threads : {"1", "4", "8", "16", "64", "256"}) {
        SCOPED_TRACE("nofile " + std::to_string(limit) + " -j " + threads);
        expectReportsAsWithoutALimit(dir, limit, threads);
        // New names every round, so that every mesh is rewritten by each command.
        const std::string replacedNames = folderName('r', round);
        const std::string appliedNames = folderName('a', round++);
        const std::vector<std::string> replace = {"-replaceNames", "-q", "-j", threads, names, replacedNames, "mod"};
        if (limit < 20) {  // below what one writer needs: refused at the start, nothing touched
            const auto before = dir.entries();
            const std::string text = testing::readText(dir.file("mod/f0/m0.staticMesh.txt"));
            for (std::vector<std::string> args :
                 {replace, {"-getMaterials", "-f", "-j", threads, "mod"}, {"-applyMaterials", "-j", threads, "mod"}}) {
                SCOPED_TRACE(args[0]);
                const ToolRun refused = testing::runTool(args, withinFiles(limit), dir.path().string());
                EXPECT_EQ(refused.exitCode, 1);
                EXPECT_EQ(refused.output, "");
                EXPECT_EQ(refused.errors, "morvMaterials: " + args[0] + ": the limit of open files (" +
                                              std::to_string(limit) +
                                              ") is below the 20 one mesh needs; nothing was done\n");
            }
            EXPECT_EQ(dir.entries(), before);
            EXPECT_EQ(testing::readText(dir.file("mod/f0/m0.staticMesh.txt")), text);
            continue;
        }
        const ToolRun replaced = testing::runTool(replace, withinFiles(limit), dir.path().string());
        EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
        EXPECT_NE(replaced.output.find("meshes changed " + all + ", unchanged 0, failed 0"), std::string::npos)
            << replaced.output;
        const ToolRun exported = testing::runTool({"-getMaterials", "-q", "-f", "-j", threads, "mod"},
                                                  withinFiles(limit), dir.path().string());
        EXPECT_EQ(exported.exitCode, 0) << exported.errors;
        EXPECT_NE(exported.output.find("meshes done " + all + ","), std::string::npos) << exported.output;
        for (int i = 0; i < meshCount; ++i) {
            const std::string text = (dir.path() / "mod" / folderName('f', i % 10) / meshName(i)).string() + ".txt";
            std::string bytes = testing::readText(text);
            for (std::size_t at = bytes.find(replacedNames); at != std::string::npos; at = bytes.find(replacedNames))
                bytes.replace(at, replacedNames.size(), appliedNames);
            testing::writeText(text, bytes);
        }
        const ToolRun applied =
            testing::runTool({"-applyMaterials", "-q", "-j", threads, "mod"}, withinFiles(limit), dir.path().string());
        EXPECT_EQ(applied.exitCode, 0) << applied.errors;
        EXPECT_NE(applied.output.find("meshes done " + all + ","), std::string::npos) << applied.output;
        names = appliedNames;
    }
}

INSTANTIATE_TEST_SUITE_P(Nofile, OpenFileLimit, ::testing::Values(16, 20, 24, 32, 48, 64, 128, 512));

TEST(BatchOpenFileLimit, BelowWhatOneMeshNeedsTheBatchIsRefusedAtItsStart) {
    MORV_SKIP_UNLESS(testing::FaultTool::Prlimit);
    testing::TempDir dir;
    fs::create_directories(dir.path() / "mod");
    testing::writeBytes((dir.path() / "mod" / "a.staticMesh").string(),
                        testing::buildMesh(testing::crateExample()).bytes);
    ASSERT_EQ(testing::runTool({"-getMaterials", "mod"}, {}, dir.path().string()).exitCode, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"-getMaterials", "-f", "mod"}, {"-applyMaterials", "mod"}, {"-replaceNames", "crate", "box", "mod"}};
    const std::string text = testing::readText(dir.file("mod/a.staticMesh.txt"));
    const std::string mesh = testing::readText(dir.file("mod/a.staticMesh"));
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = testing::runTool(args, withinFiles(12), dir.path().string());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "morvMaterials: " + args[0] +
                                  ": the limit of open files (12) is below the 20 one mesh needs; nothing was done\n");
        EXPECT_EQ(testing::readText(dir.file("mod/a.staticMesh.txt")), text);
        EXPECT_EQ(testing::readText(dir.file("mod/a.staticMesh")), mesh);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"mod"});
    }
}

// Swept upwards from a limit that leaves no room to open the mesh: every
// failure says the limit in its detail, and the one that refuses the new
// file says only that it could not be created.
TEST(BatchOpenFileLimit, AMeshTheLimitRefusesIsNeverBlamedOnReadOnly) {
    MORV_SKIP_UNLESS(testing::FaultTool::Prlimit);
    testing::TempDir dir;
    testing::writeBytes(dir.file("a.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    ASSERT_EQ(testing::runTool({"-getMaterial", "a.staticMesh", "a.txt"}, {}, dir.path().string()).exitCode, 255);
    std::string text = testing::readText(dir.file("a.txt"));
    for (std::size_t at = text.find("crate/"); at != std::string::npos; at = text.find("crate/"))
        text.replace(at, 6, "box/");
    testing::writeText(dir.file("a.txt"), text);
    int notCreated = 0;
    for (int limit = 4; limit <= 16; ++limit) {
        SCOPED_TRACE("nofile " + std::to_string(limit));
        const ToolRun run =
            testing::runTool({"-applyMaterial", "a.staticMesh", "a.txt"}, withinFiles(limit), dir.path().string());
        if (run.exitCode == 127) continue;  // the program itself could not be loaded (a sanitizer's library)
        if (run.exitCode == 255) break;     // room enough from here on
        EXPECT_EQ(run.exitCode, 254);
        EXPECT_EQ(run.output.find("read-only"), std::string::npos) << run.output;
        EXPECT_NE(run.errors.find(": Too many open files"), std::string::npos) << run.errors;
        if (run.output.find("ERROR! Could not create file!: a.staticMesh\n\nERROR! Unable to update mesh file!\n") !=
            std::string::npos)
            ++notCreated;
    }
    EXPECT_GT(notCreated, 0) << "no limit refused the new file alone";
}

// A mesh whose work the limit refuses (EMFILE at one call of the seam: its
// open, its new file) is tried again, alone, and done: the run ends as a run
// with room to spare does, at any -j. The same failure for another reason is
// no limit: that mesh fails.
TEST(BatchOpenFileLimit, AMeshThatFailsOnTheLimitIsTriedAgainAndDone) {
    using platform::FileCall;
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> before;  // so that every mesh is written
        std::vector<std::string> args;
        const char* summary;
        std::size_t meshOpen;  // which open is the first mesh's own, at -j 1
    };
    const Case cases[] = {
        {"export", {{"-replaceNames", "crate/", "box/", "mod"}}, {"-getMaterials", "mod"}, "meshes done 6,", 2},
        {"apply",
         {{"-getMaterials", "mod"}, {"-replaceNames", "crate/", "box/", "mod"}},
         {"-applyMaterials", "mod"},
         "meshes done 6,",
         1},
        {"replace", {}, {"-replaceNames", "crate/", "box/", "mod"}, "meshes changed 6,", 1},
    };
    const std::vector<std::uint8_t> crate = testing::buildMesh(testing::crateExample()).bytes;
    for (const Case& c : cases) {
        for (const FileCall call : {FileCall::openForReading, FileCall::createInFolder}) {
            for (const char* threads : {"1", "4"}) {
                for (const std::uint32_t code : {std::uint32_t{EMFILE}, std::uint32_t{EIO}}) {
                    SCOPED_TRACE(std::string(c.name) + " " + platform::nameOf(call) + " -j " + threads +
                                 (code == EMFILE ? " EMFILE" : " EIO"));
                    testing::TempDir dir;
                    fs::create_directories(dir.path() / "mod");
                    for (int i = 0; i < 6; ++i) testing::writeBytes((dir.path() / "mod" / meshName(i)).string(), crate);
                    for (const std::vector<std::string>& step : c.before)
                        ASSERT_EQ(testing::runTool(step, {}, dir.path().string()).exitCode, 0);
                    std::vector<std::string> args = c.args;
                    args.insert(args.begin() + 1, {"-j", threads});
                    platform::Countdown countdown;
                    countdown.at = call == FileCall::openForReading ? c.meshOpen : 1;
                    countdown.calls = platform::callSet({call});
                    countdown.code = code;
                    const testing::SeamRun seamRun = testing::runThroughSeam(args, countdown, dir.path().string());
                    const ToolRun& run = seamRun.run;
                    EXPECT_EQ(seamRun.failed, call) << "the countdown struck";
                    if (code == EMFILE) {
                        EXPECT_EQ(run.exitCode, 0) << run.errors;
                        EXPECT_EQ(run.errors, "");
                        EXPECT_NE(run.output.find(c.summary), std::string::npos) << run.output;
                    } else if (threads[0] == '1') {  // at -j 4 the call struck may be any mesh's look
                        EXPECT_EQ(run.exitCode, 1);
                        EXPECT_NE(run.output.find("failed 1"), std::string::npos) << run.output;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace morv
