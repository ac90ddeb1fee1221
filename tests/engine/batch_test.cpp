// The batch commands as a user meets them: a folder tree done by
// -getMaterials and -applyMaterials must end exactly as the single-file
// commands leave it, mesh by mesh, with the same messages grouped under a
// line naming each mesh, then the summary; and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

void writeMesh(const fs::path& path, const testing::MeshDesc& desc) {
    fs::create_directories(path.parent_path());
    testing::writeBytes(path.string(), testing::buildMesh(desc).bytes);
}

// The meshes of the tree, relative to its root, in the order a walk of "."
// hands them out (each folder's files by name, then its folders by name).
// The CollisionMesh, the text file and the link are not among them.
const std::vector<fs::path> treeMeshes = {
    fs::path("top.staticMesh"),
    fs::path("models") / "fake.bundledMesh",
    fs::path("models") / "notext.staticMesh",
    fs::path("models") / "readonly.staticMesh",
    fs::path("models") / "ship.bundledMesh",
    fs::path("models") / "crew" / "old.STATICMESH",
    fs::path("models") / "crew" / "sailor.skinnedMesh",
};

// Every kind, nested folders, a file with a mesh extension that is no mesh,
// a mesh whose text the apply step removes, a read-only mesh, a mesh of a
// version that warns, a CollisionMesh, a file that is no mesh at all, and
// (where links can be made) a link to a folder above, which would be a cycle.
void buildTree(const fs::path& root) {
    writeMesh(root / "top.staticMesh", testing::crateExample());
    writeMesh(root / "models" / "ship.bundledMesh", testing::meshOfKind(MeshKind::BundledMesh, 10));
    writeMesh(root / "models" / "notext.staticMesh", testing::meshOfKind(MeshKind::StaticMesh, 20));
    writeMesh(root / "models" / "readonly.staticMesh", testing::meshOfKind(MeshKind::StaticMesh, 30));
    testing::MeshDesc old = testing::crateExample();
    old.version = 5;  // loads with the version warning
    writeMesh(root / "models" / "crew" / "old.STATICMESH", old);
    writeMesh(root / "models" / "crew" / "sailor.skinnedMesh", testing::meshOfKind(MeshKind::SkinnedMesh, 40));
    writeMesh(root / "models" / "crate.collisionMesh", testing::crateExample());
    testing::writeText((root / "models" / "fake.bundledMesh").string(), "not a mesh at all\n");
    testing::writeText((root / "readme.txt").string(), "notes\n");
    fs::permissions(root / "models" / "readonly.staticMesh",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#if !defined(_WIN32)
    fs::create_directory_symlink("..", root / "models" / "crew" / "up");
#endif
}

// Every file of a tree by its path relative to the root: its bytes, its
// permissions, or where it links to.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink()) {
            files[name] = "link to " + fs::read_symlink(it->path()).generic_string();
        } else if (it->is_regular_file()) {
            files[name] =
                std::to_string(static_cast<int>(it->status().permissions())) + ":" + readText(it->path().string());
        }
    }
    return files;
}

std::string asArgument(const fs::path& mesh) { return (fs::path(".") / mesh).string(); }

// What the single-file commands print and leave, run one by one in the
// batch's order, with the batch's naming line before each mesh's messages.
// An apply passes over the meshes of a folder that have no text.
struct Expected {
    std::vector<std::string> blocks;  // one per mesh
    std::vector<std::string> failed;  // paths
    std::size_t done = 0;
    std::size_t unchanged = 0;
    std::size_t withoutText = 0;
};

Expected runSingleFileCommands(const char* option, const fs::path& root) {
    Expected expected;
    const bool applying = std::string(option) == "-applyMaterial";
    for (const fs::path& mesh : treeMeshes) {
        const std::string path = asArgument(mesh);
        if (applying && !fs::exists(root / (mesh.string() + ".txt"))) {
            ++expected.withoutText;
            continue;
        }
        const std::string before = readText((root / mesh).string());
        const ToolRun run = runTool({option, path, path + ".txt"}, {}, root.string());
        EXPECT_TRUE(run.exitCode == 255 || run.exitCode == 254) << path << " ended with " << run.exitCode;
        if (applying && run.exitCode == 255 && readText((root / mesh).string()) == before) {
            // The batch leaves alone a mesh whose rewrite gives the same bytes.
            ++expected.unchanged;
            expected.blocks.push_back("[unchanged] " + path + "\n" + run.output);
        } else if (run.exitCode == 255) {
            ++expected.done;
            expected.blocks.push_back("[done] " + path + "\n" + run.output);
        } else {
            expected.failed.push_back(path);
            expected.blocks.push_back("[failed] " + path + "\n" + run.output);
        }
    }
    return expected;
}

std::string summaryOf(const Expected& expected, const std::vector<std::string>& failedInOrder) {
    std::string summary = "Batch summary: meshes done " + std::to_string(expected.done) + ", unchanged " +
                          std::to_string(expected.unchanged) + ", kept 0" + ", without a text " +
                          std::to_string(expected.withoutText) + ", failed " + std::to_string(expected.failed.size()) +
                          "\n";
    for (const std::string& path : failedInOrder) summary += "Failed mesh: " + path + "\n";
    return summary;
}

// Splits a batch's output into the blocks of its meshes and what follows them.
struct BatchOutput {
    std::vector<std::string> blocks;
    std::vector<std::string> failed;  // as the summary lists them
    std::string tail;                 // from the summary line on
};

BatchOutput splitOutput(const std::string& output) {
    BatchOutput split;
    std::size_t at = 0;
    bool inTail = false;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(at, end - at);
        if (line.rfind("Batch summary: ", 0) == 0) inTail = true;
        if (inTail) {
            split.tail += line;
            if (line.rfind("Failed mesh: ", 0) == 0) split.failed.push_back(line.substr(13, line.size() - 14));
        } else if (line.rfind("[done] ", 0) == 0 || line.rfind("[failed] ", 0) == 0 ||
                   line.rfind("[unchanged] ", 0) == 0 || split.blocks.empty()) {
            split.blocks.push_back(line);
        } else {
            split.blocks.back() += line;
        }
        at = end;
    }
    return split;
}

// Edits every material text the same way in a tree: new shader names.
void editTexts(const fs::path& root) {
    for (const fs::path& mesh : treeMeshes) {
        const fs::path text = root / (mesh.string() + ".txt");
        if (!fs::exists(text)) continue;
        std::string content = readText(text.string());
        for (std::size_t at = 0; (at = content.find("Shader: ", at)) != std::string::npos; at += 8)
            content.insert(at + 8, "edited_");
        testing::writeText(text.string(), content);
    }
    fs::remove(root / "models" / "notext.staticMesh.txt");
}

struct ThreadsCase {
    const char* name;
    int threads;
};

class BatchTree : public ::testing::TestWithParam<ThreadsCase> {
protected:
    // Runs one batch command over "." in the batch tree and checks it against
    // the single-file commands run in the reference tree.
    void expectSameAsSingleFileCommands(const char* batchOption, const char* singleOption) {
        const Expected expected = runSingleFileCommands(singleOption, reference);
        const ToolRun run = runTool({batchOption, "-j", std::to_string(GetParam().threads), "."}, {}, batch.string());
        EXPECT_EQ(run.exitCode, expected.failed.empty() ? 0 : 1);
        EXPECT_EQ(snapshot(batch), snapshot(reference));
        if (GetParam().threads == 1) {
            std::string whole;
            for (const std::string& block : expected.blocks) whole += block;
            EXPECT_EQ(run.output, whole + summaryOf(expected, expected.failed));
        } else {
            // Meshes finish in any order, but each one's block stays whole.
            BatchOutput split = splitOutput(run.output);
            std::vector<std::string> blocks = expected.blocks;
            std::sort(blocks.begin(), blocks.end());
            std::sort(split.blocks.begin(), split.blocks.end());
            EXPECT_EQ(split.blocks, blocks);
            EXPECT_EQ(std::set<std::string>(split.failed.begin(), split.failed.end()),
                      std::set<std::string>(expected.failed.begin(), expected.failed.end()));
            EXPECT_EQ(split.tail, summaryOf(expected, split.failed));
        }
    }

    void SetUp() override {
        buildTree(reference);
        fs::copy(reference, batch, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    TempDir dir;
    const fs::path reference = dir.path() / "reference";
    const fs::path batch = dir.path() / "batch";
};

TEST_P(BatchTree, ExportsAndAppliesAsTheSingleFileCommandsDo) {
    {
        SCOPED_TRACE("-getMaterials");
        expectSameAsSingleFileCommands("-getMaterials", "-getMaterial");
    }
    ASSERT_TRUE(fs::exists(batch / "top.staticMesh.txt"));
    EXPECT_FALSE(fs::exists(batch / "models" / "crate.collisionMesh.txt"));
    editTexts(reference);
    editTexts(batch);
    {
        SCOPED_TRACE("-applyMaterials");
        expectSameAsSingleFileCommands("-applyMaterials", "-applyMaterial");
    }
    // The apply changed the meshes (the trees do not merely agree on leaving them).
    EXPECT_NE(testing::readBytes((batch / "top.staticMesh").string()),
              testing::buildMesh(testing::crateExample()).bytes);
}

INSTANTIATE_TEST_SUITE_P(Threads, BatchTree, ::testing::Values(ThreadsCase{"j1", 1}, ThreadsCase{"j8", 8}),
                         testing::CaseName());

// ---------------------------------------------------------------------------
// Command lines and exit statuses.

struct StatusCase {
    const char* name;
    std::vector<std::string> args;  // "GOOD", "BAD" and "EMPTY" stand for a good mesh, a bad one, an empty folder
    int exitCode;
    const char* outputStart;  // what standard output begins with
};

class BatchStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(BatchStatus, FollowsTheUsualConvention) {
    TempDir dir;
    const std::string good = dir.file("good.staticMesh");
    testing::writeBytes(good, testing::buildMesh(testing::crateExample()).bytes);
    const std::string bad = dir.file("bad.staticMesh");
    testing::writeText(bad, "no mesh");
    fs::create_directory(dir.path() / "empty");
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "GOOD") a = good;
        if (a == "BAD") a = bad;
        if (a == "EMPTY") a = (dir.path() / "empty").string();
    }
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_EQ(run.output.rfind(GetParam().outputStart, 0), 0u) << run.output;
    if (GetParam().exitCode == 2) {
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.staticMesh", "empty", "good.staticMesh"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BatchStatus,
    ::testing::Values(StatusCase{"AllDone", {"-getMaterials", "GOOD"}, 0, "[done] "},
                      StatusCase{"AllDoneAnyLetterCase", {"-GETmaterials", "-J", "3", "GOOD"}, 0, "[done] "},
                      StatusCase{"OneFailed", {"-getMaterials", "-j", "2", "GOOD", "BAD"}, 1, "["},
                      StatusCase{"NoTextToApply", {"-applyMaterials", "GOOD"}, 1, "[failed] "},
                      StatusCase{"NoMeshFound",
                                 {"-getMaterials", "EMPTY"},
                                 1,
                                 "Batch summary: meshes done 0, unchanged 0, kept 0, without a text 0, failed 0\n"},
                      StatusCase{"MissingPath", {"-applyMaterials", "GOOD", "no-such-folder"}, 1, ""},
                      StatusCase{"NoPath", {"-getMaterials"}, 2, ""},
                      StatusCase{"NoPathAfterThreads", {"-applyMaterials", "-j", "4"}, 2, ""},
                      StatusCase{"ThreadsMissing", {"-getMaterials", "-j"}, 2, ""},
                      StatusCase{"ThreadsZero", {"-getMaterials", "-j", "0", "GOOD"}, 2, ""},
                      StatusCase{"ThreadsTooMany", {"-getMaterials", "-j", "257", "GOOD"}, 2, ""},
                      StatusCase{"ThreadsNotANumber", {"-getMaterials", "-j", "4x", "GOOD"}, 2, ""},
                      StatusCase{"ThreadsAfterThePaths", {"-getMaterials", "GOOD", "-j", "2"}, 0, "[done] "},
                      StatusCase{"ThreadsAsLongOption", {"-getMaterials", "--jobs=2", "GOOD"}, 0, "[done] "},
                      StatusCase{"UnknownOptionBeforeThePaths", {"-applyMaterials", "-x", "GOOD"}, 2, ""},
                      StatusCase{"UnknownOptionAfterThePaths", {"-getMaterials", "GOOD", "--frobnicate"}, 2, ""},
                      StatusCase{"OnlyOptionsEnded", {"-getMaterials", "--"}, 2, ""}),
    testing::CaseName());

// A path that does not exist is named in the summary, and the rest is done.
TEST(BatchSummary, ListsPathsNotReadAfterTheFailedMeshes) {
    TempDir dir;
    const std::string good = dir.file("good.staticMesh");
    testing::writeBytes(good, testing::buildMesh(testing::crateExample()).bytes);
    const std::string missing = dir.file("missing");
    const ToolRun run = runTool({"-getMaterials", "-j", "1", missing, good});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "[done] " + good +
                  "\nBatch summary: meshes done 1, unchanged 0, kept 0, without a text 0, failed 0\nNot read: " +
                  missing + "\n");
    EXPECT_TRUE(fs::exists(good + ".txt"));
}

}  // namespace
}  // namespace morv
