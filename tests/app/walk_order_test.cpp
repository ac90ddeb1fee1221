// The batch commands tell their meshes in walk order whatever the number of
// threads: the bytes of standard output are the same at -j 1, 4 and 64, run
// after run, over a tree of 2,000 meshes (400 on Windows), for every batch command (the
// dry runs, the reports and the restore among them). The first mesh of the
// walk takes longer than the rest, so the ones after it finish first.
//
// Each case makes MORV_ORDER_ROUNDS rounds of the three thread counts (2
// unless the variable says otherwise; CI runs the suite as it stands, and
// MORV_ORDER_ROUNDS=10 makes the ten-run check).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Under Wine each file costs many times what it does on Linux: the Windows
// suite makes the same check over fewer meshes.
#if defined(_WIN32)
constexpr int meshCount = 400;
#else
constexpr int meshCount = 2000;
#endif
constexpr int textureNames = 50;  // the meshes' textures: the first 30 exist under game/, tex1 as tex1.DDS

int rounds() {
    const char* value = std::getenv("MORV_ORDER_ROUNDS");
    const int wanted = value ? std::atoi(value) : 2;
    return wanted > 0 ? wanted : 2;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// tree/: "0 first.staticMesh" (with 4 MiB after its materials), then 2,000
// small meshes of one material and texture each in nested folders; game/:
// the textures that exist; texts A/ and B/: texts of every mesh that name
// other textures (a/..., b/...), so that applying A and B in turn changes
// every mesh each time.
struct OrderTree {
    explicit OrderTree(const fs::path& at) : base(at), tree(at / "tree") {
        testing::MeshDesc first;
        first.geoms = {testing::GeomDesc{
            {testing::LevelDesc{1, {}, {}, 0, {testing::materialOf(0, "s.fx", "t", {"crate/first.dds"})}}}}};
        first.trailingBytes = std::string(std::size_t{4} << 20, 'x');
        fs::create_directories(tree);
        testing::writeBytes((tree / "0 first.staticMesh").string(), testing::buildMesh(first).bytes);
        for (int i = 0; i < meshCount; ++i) {
            testing::MeshDesc mesh;
            const std::string texture = std::string("crate/tex") + std::to_string(i % textureNames) + ".dds";
            mesh.geoms = {testing::GeomDesc{
                {testing::LevelDesc{1, {}, {}, 0, {testing::materialOf(i % 5, "s.fx", "t", {texture})}}}}};
            const fs::path folder =
                tree / (std::string("d") + std::to_string(i % 7)) / (std::string("e") + std::to_string(i % 3));
            fs::create_directories(folder);
            testing::writeBytes((folder / (std::string("m") + std::to_string(i) + ".staticMesh")).string(),
                                testing::buildMesh(mesh).bytes);
        }
        fs::create_directories(base / "game" / "crate");
        for (int i = 0; i < 30; ++i)
            testing::writeText(
                (base / "game" / "crate" / ("tex" + std::to_string(i) + (i == 1 ? ".DDS" : ".dds"))).string(), "");
        EXPECT_EQ(runTool({"-getMaterials", "--texts", (base / "exported").string(), "."}, {}, tree.string()).exitCode,
                  0);
        for (const char* set : {"A", "B"}) {
            const std::string prefix = std::string(set) == "A" ? "a/" : "b/";
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base / "exported")) {
                if (!entry.is_regular_file()) continue;
                const fs::path to = base / set / fs::relative(entry.path(), base / "exported");
                fs::create_directories(to.parent_path());
                testing::writeText(to.string(), replaced(testing::readText(entry.path().string()), "crate/", prefix));
            }
        }
    }

    ToolRun run(std::vector<std::string> args, const std::string& threads) const {
        args.insert(args.end(), {"-j", threads, "--", "."});
        return runTool(args, {}, tree.string());
    }
    std::string in(const std::string& name) const { return (base / name).string(); }

    fs::path base;
    fs::path tree;
    int runs = 0;  // of the case so far, for what alternates
};

// One run of a case at a thread count: its standard output as written, and
// its status. A case that writes leaves the tree as a later run needs it.
struct Outcome {
    std::string output;
    int exitCode = 0;
};
using CaseRun = std::function<Outcome(OrderTree&, const std::string& threads)>;

Outcome outcomeOf(const ToolRun& run) { return Outcome{run.outputBytes, run.exitCode}; }

// A command with fixed arguments, run on the tree as it is.
CaseRun reading(std::vector<std::string> args) {
    return [args](OrderTree& t, const std::string& threads) { return outcomeOf(t.run(args, threads)); };
}

struct OrderCase {
    const char* name;
    CaseRun run;
    int exitCode;
    const char* firstLine;    // how the output begins (the first mesh's line, up to its path), or ""
    bool linePerMesh = true;  // every mesh has its line (not so for a report of textures)
};

class WalkOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(WalkOrder, SameBytesAtAnyThreadCount) {
    const OrderCase& c = GetParam();
    TempDir dir;
    OrderTree tree(dir.path());
    const Outcome one = c.run(tree, "1");
    EXPECT_EQ(one.exitCode, c.exitCode) << one.output.substr(0, 400);
    if (*c.firstLine != '\0') {
        EXPECT_EQ(one.output.rfind(c.firstLine, 0), 0u) << one.output.substr(0, 200);
        // The first line ends with the first mesh's name (and CR where the
        // console's text mode writes CR LF).
        std::string first = one.output.substr(0, one.output.find('\n'));
        if (first.ends_with('\r')) first.pop_back();
        EXPECT_TRUE(first.ends_with("0 first.staticMesh")) << one.output.substr(0, 200);
    }
    const std::string lastMesh = "m" + std::to_string(meshCount - 1) + ".staticMesh";
    if (c.linePerMesh) {
        EXPECT_NE(one.output.find(lastMesh), std::string::npos) << one.output.substr(0, 400);
    }
    const int count = rounds();
    for (int round = 0; round < count; ++round)
        for (const char* threads : {"1", "4", "64"}) {
            if (round == 0 && std::string(threads) == "1") continue;  // that is the run compared with
            const Outcome again = c.run(tree, threads);
            EXPECT_EQ(again.exitCode, one.exitCode) << "-j " << threads << ", round " << round;
            EXPECT_TRUE(again.output == one.output) << "-j " << threads << ", round " << round;
        }
}

// The texts of A and of B in turn: every run changes every mesh.
Outcome applyInTurn(OrderTree& t, const std::string& threads) {
    return outcomeOf(t.run({"-applyMaterials", "--texts", t.in(t.runs++ % 2 == 0 ? "A" : "B")}, threads));
}

// Each run into a folder of texts of its own, so that every text is written.
Outcome exportAfresh(OrderTree& t, const std::string& threads) {
    return outcomeOf(t.run({"-getMaterials", "--texts", t.in("texts " + std::to_string(t.runs++))}, threads));
}

// A prefix replaced and put back: both runs' outputs, one after the other.
Outcome replaceAndBack(OrderTree& t, const std::string& threads) {
    const ToolRun there = t.run({"-replaceNames", "--path", "crate", "x"}, threads);
    const ToolRun back = t.run({"-replaceNames", "--path", "x", "crate"}, threads);
    return Outcome{there.outputBytes + back.outputBytes, there.exitCode != 0 ? there.exitCode : back.exitCode};
}

// An apply that keeps the old bytes, then their restore; the outputs of both.
Outcome applyThenRestore(OrderTree& t, const std::string& threads) {
    const std::string backup = t.in("backup " + std::to_string(t.runs++));
    const ToolRun apply = t.run({"-applyMaterials", "--texts", t.in("A"), "--backup", backup}, threads);
    std::vector<std::string> restore{"-restoreMeshes", "-j", threads, "--", backup};
    const ToolRun restored = runTool(restore, {}, t.tree.string());
    return Outcome{apply.outputBytes + restored.outputBytes, apply.exitCode != 0 ? apply.exitCode : restored.exitCode};
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WalkOrder,
    ::testing::Values(OrderCase{"GetMaterials", exportAfresh, 0, "[done] ."},
                      OrderCase{"ApplyMaterials", applyInTurn, 0, "[done] ."},
                      OrderCase{"ApplyMaterialsDryRun", reading({"-applyMaterials", "-n", "--texts", "../A"}), 0,
                                "[would change] ."},
                      OrderCase{"ReplaceNames", replaceAndBack, 0, "[changed] ."},
                      OrderCase{"ReplaceNamesDryRun", reading({"-replaceNames", "-n", "--path", "crate/", "x"}), 0,
                                "[would change] ."},
                      OrderCase{"ListMaterials", reading({"-listMaterials"}), 0, ""},
                      OrderCase{"CheckTextures", reading({"-checkTextures", "--root", "../game"}), 1, "", false},
                      OrderCase{"RestoreMeshes", applyThenRestore, 0, "[done] ."}),
    testing::CaseName());

}  // namespace
}  // namespace morv
