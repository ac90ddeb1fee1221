// The batch commands tell their meshes in walk order whatever the number of
// threads: the bytes of standard output are the same at -j 1, 4 and 64, run
// after run, for a dry run and for the real run (each on a copy of its own).
// The first mesh of the walk takes long, so the ones after it finish first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

// 1 large mesh, then 240 small ones in nested folders, with texts that hold
// other names than the meshes (so that an apply changes every mesh).
void buildTree(const fs::path& tree) {
    testing::MeshDesc big;
    big.geoms = {testing::GeomDesc{
        {testing::LevelDesc{1, {}, {}, 0, {testing::materialOf(0, "s.fx", "t", {"crate/big.dds"})}}}}};
    big.trailingBytes = std::string(std::size_t{24} << 20, 'x');
    fs::create_directories(tree);
    testing::writeBytes((tree / "0 big.staticMesh").string(), testing::buildMesh(big).bytes);
    const std::vector<std::uint8_t> crate = testing::buildMesh(testing::crateExample()).bytes;
    for (int i = 0; i < 240; ++i) {
        const fs::path folder =
            tree / std::string("d").append(std::to_string(i % 7)) / std::string("e").append(std::to_string(i % 3));
        fs::create_directories(folder);
        testing::writeBytes((folder / std::string("m").append(std::to_string(i)).append(".staticMesh")).string(),
                            crate);
    }
    ASSERT_EQ(runTool({"-getMaterials", "."}, {}, tree.string()).exitCode, 0);
    ASSERT_EQ(runTool({"-replaceNames", "--path", "crate", "other", "."}, {}, tree.string()).exitCode, 0);
}

struct OrderCase {
    const char* name;
    std::vector<std::string> args;  // before "-j N ."
    bool writes;                    // each run on a fresh copy
    const char* firstLine;          // how the output begins: the first mesh's line, up to its path
};

class WalkOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(WalkOrder, SameBytesAtAnyThreadCount) {
    const OrderCase& c = GetParam();
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    buildTree(tree);
    int copies = 0;
    const auto run = [&](const char* threads) {
        fs::path root = tree;
        if (c.writes) {
            root = dir.path() / std::string("copy ").append(std::to_string(copies++));
            fs::copy(tree, root, fs::copy_options::recursive);
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-j", threads, "."});
        const ToolRun result = runTool(args, {}, root.string());
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        return result.outputBytes;
    };
    const std::string one = run("1");
    // The first line tells the first mesh of the walk (its separator the system's).
    EXPECT_EQ(one.rfind(c.firstLine, 0), 0u) << one.substr(0, 200);
    // Its line ends with the mesh's name (and CR where the console's text mode writes CR LF).
    std::string first = one.substr(0, one.find('\n'));
    if (first.ends_with('\r')) first.pop_back();
    EXPECT_TRUE(first.ends_with("0 big.staticMesh")) << one.substr(0, 200);
    for (int round = 0; round < 3; ++round)
        for (const char* threads : {"4", "64"}) EXPECT_EQ(run(threads), one) << "-j " << threads << ", round " << round;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WalkOrder,
    ::testing::Values(
        OrderCase{"GetMaterials", {"-getMaterials", "-f"}, true, "[done] ."},
        OrderCase{"ApplyMaterials", {"-applyMaterials"}, true, "[done] ."},
        OrderCase{"ApplyMaterialsDryRun", {"-applyMaterials", "-n"}, false, "[would change] ."},
        OrderCase{"ReplaceNames", {"-replaceNames", "--path", "other/", "x"}, true, "[changed] ."},
        OrderCase{"ReplaceNamesDryRun", {"-replaceNames", "-n", "--path", "other/", "x"}, false, "[would change] ."}),
    testing::CaseName());

}  // namespace
}  // namespace morv
