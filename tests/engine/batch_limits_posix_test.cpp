// A low limit of open files (prlimit --nofile, soft and hard alike) slows a
// batch down instead of failing its meshes: every mesh is done at any -j,
// or, below what one mesh needs, the batch is refused at its start with one
// detail and nothing touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fault_tools.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::ToolRun;

constexpr int meshCount = 60;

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

TEST(BatchOpenFileLimit, SlowsTheBatchDownAndNeverFailsAMesh) {
    MORV_SKIP_UNLESS(testing::FaultTool::Prlimit);
    testing::TempDir dir;
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "game");
    const std::vector<std::uint8_t> crate = testing::buildMesh(testing::crateExample()).bytes;
    for (int i = 0; i < meshCount; ++i) {
        const std::string name = meshName(i);
        testing::writeBytes((dir.path() / "mod" / name).string(), crate);
        if (i % 2 == 0) fs::create_hard_link(dir.path() / "mod" / name, dir.path() / "game" / name);  // in place
    }
    ASSERT_EQ(testing::runTool({"-getMaterials", "-q", "mod"}, {}, dir.path().string()).exitCode, 0);
    const std::string all = std::to_string(meshCount);
    std::string names = "crate/";  // what the meshes' texture names begin with
    int round = 0;
    for (const int limit : {20, 24, 32, 64}) {
        for (const char* threads : {"1", "4", "16", "64", "256"}) {
            SCOPED_TRACE("nofile " + std::to_string(limit) + " -j " + threads);
            // New names every round, so that every mesh is rewritten by each command.
            const std::string replacedNames = folderName('r', round);
            const std::string appliedNames = folderName('a', round++);
            const ToolRun replaced =
                testing::runTool({"-replaceNames", "-q", "-j", threads, names, replacedNames, "mod"},
                                 withinFiles(limit), dir.path().string());
            EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
            EXPECT_NE(replaced.output.find("meshes changed " + all + ", unchanged 0, failed 0"), std::string::npos)
                << replaced.output;
            const ToolRun exported = testing::runTool({"-getMaterials", "-q", "-f", "-j", threads, "mod"},
                                                      withinFiles(limit), dir.path().string());
            EXPECT_EQ(exported.exitCode, 0) << exported.errors;
            EXPECT_NE(exported.output.find("meshes done " + all + ","), std::string::npos) << exported.output;
            for (int i = 0; i < meshCount; ++i) {
                const std::string text = (dir.path() / "mod" / meshName(i)).string() + ".txt";
                std::string bytes = testing::readText(text);
                for (std::size_t at = bytes.find(replacedNames); at != std::string::npos;
                     at = bytes.find(replacedNames))
                    bytes.replace(at, replacedNames.size(), appliedNames);
                testing::writeText(text, bytes);
            }
            const ToolRun applied = testing::runTool({"-applyMaterials", "-q", "-j", threads, "mod"},
                                                     withinFiles(limit), dir.path().string());
            EXPECT_EQ(applied.exitCode, 0) << applied.errors;
            EXPECT_NE(applied.output.find("meshes done " + all + ","), std::string::npos) << applied.output;
            names = appliedNames;
        }
    }
}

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

}  // namespace
}  // namespace morv
