// -replaceNames under interrupts and on real files: a SIGINT in the middle
// of a run (raised at a chosen step by the file-call seam's countdown)
// leaves every mesh all old or all new and no temporary, with the summary so far; meshes in which nothing
// matched keep their inode and times; a hard-linked mesh is changed in place,
// for every name of it.
// POSIX signals and inodes: the Windows build leaves this suite out (the
// tree tests of replace_names_test.cpp run there).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/mesh_builder.h"
#include "tests/support/seam_run.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

struct Identity {
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
};

Identity identityOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return {status.st_ino, status.st_mtim, status.st_ctim};
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int countLines(const std::string& text, const std::string& start) {
    int count = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, start.size(), start) == 0) ++count;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return count;
}

std::vector<std::string> temporariesIn(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
}

TEST(ReplaceNamesInterrupt, LeavesEveryMeshWholeAndTheSummarySoFar) {
    TempDir dir;
    const fs::path root = dir.path() / "tree";
    // Meshes of about 100 KB: the crate with a large vertex block.
    MeshDesc large = crateExample();
    large.vertexCount = 8500;
    const std::vector<std::uint8_t> oldMesh = buildMesh(large).bytes;
    constexpr int meshCount = 24;
    std::vector<std::string> meshes;
    for (int i = 0; i < meshCount; ++i) {
        // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
        // operator+ with a literal on the left.
        const fs::path folder = root / std::string("part").append(std::to_string(i * 6 / meshCount));
        fs::create_directories(folder);
        meshes.push_back((folder / std::string("m").append(std::to_string(i)).append(".staticMesh")).string());
        writeBytes(meshes.back(), oldMesh);
    }
    const std::string single = dir.file("single.staticMesh");
    writeBytes(single, oldMesh);
    ASSERT_EQ(runTool({"-replaceNames", "crate/", "new crate/", single}).exitCode, 0);
    const std::vector<std::uint8_t> newMesh = readBytes(single);
    ASSERT_NE(newMesh, oldMesh);

    // SIGINT as the third new file is made, raised in the tool's own process
    // by the file-call seam's countdown: the meshes in flight are finished,
    // the rest never started.
    platform::Countdown countdown;
    countdown.at = 3;
    countdown.calls = platform::callSet({platform::FileCall::createInFolder});
    countdown.action = platform::FaultAction::Interrupt;
    countdown.signal = SIGINT;
    const ToolRun run =
        runThroughSeam({"-replaceNames", "-j", "2", "crate/", "new crate/", root.string()}, countdown).run;
    EXPECT_EQ(run.exitCode, 128 + SIGINT);

    int changed = 0;
    for (const std::string& mesh : meshes) {
        const std::vector<std::uint8_t> bytes = readBytes(mesh);
        EXPECT_TRUE(bytes == oldMesh || bytes == newMesh) << mesh << " is neither old nor new";
        changed += bytes == newMesh ? 1 : 0;
    }
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, meshCount) << "the run was over before the interrupt";
    EXPECT_EQ(temporariesIn(root), std::vector<std::string>{});
    EXPECT_EQ(countLines(run.output, "[changed] "), changed);
    const std::string summary = std::string("Batch interrupted: no further meshes were started\n")
                                    .append("Replace summary: meshes changed ")
                                    .append(std::to_string(changed))
                                    .append(", unchanged 0, failed 0; names changed ")
                                    .append(std::to_string(4 * changed))
                                    .append("\n");
    ASSERT_GE(run.output.size(), summary.size());
    EXPECT_EQ(run.output.substr(run.output.size() - summary.size()), summary);
}

TEST(ReplaceNamesIdentity, UnmatchedMeshesKeepInodeAndTimesAndLinkedOnesChangeInPlace) {
    TempDir dir;
    MeshDesc other = crateExample();
    for (GeomDesc& geom : other.geoms)
        for (LevelDesc& level : geom.levels)
            for (MaterialDesc& material : level.materials)
                for (std::string& texture : material.textures) texture = "elsewhere/x.dds";
    writeBytes(dir.file("unmatched.staticMesh"), buildMesh(other).bytes);
    writeBytes(dir.file("matched.staticMesh"), buildMesh(crateExample()).bytes);
    fs::create_directory(dir.path() / "game");
    fs::create_hard_link(dir.path() / "matched.staticMesh", dir.path() / "game" / "deployed.staticMesh");
    const Identity unmatched = identityOf(dir.file("unmatched.staticMesh"));
    const Identity linked = identityOf(dir.file("matched.staticMesh"));
    sleep(1);  // so that a rewrite would show in the times, whatever their granularity

    const ToolRun run = runTool(
        {"-replaceNames", "-j", "1", "crate/", "c/", dir.file("matched.staticMesh"), dir.file("unmatched.staticMesh")});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const Identity after = identityOf(dir.file("unmatched.staticMesh"));
    EXPECT_EQ(after.inode, unmatched.inode);
    EXPECT_TRUE(after.modified == unmatched.modified);
    EXPECT_TRUE(after.changed == unmatched.changed);
    // The mod manager's link sees the new names: the file was changed in place.
    EXPECT_EQ(identityOf(dir.file("matched.staticMesh")).inode, linked.inode);
    EXPECT_EQ(readBytes(dir.file("matched.staticMesh")),
              readBytes((dir.path() / "game" / "deployed.staticMesh").string()));
    const ToolRun listed = runTool({"-getMaterial", (dir.path() / "game" / "deployed.staticMesh").string(), "-"});
    EXPECT_NE(listed.output.find("Texture: c/wood_c.tga"), std::string::npos) << listed.output;
}

// A file name cannot forge report lines: its line break and escape bytes are
// written escaped.
TEST(ReplaceNamesReport, NamesCannotForgeLines) {
    TempDir dir;
    const std::string name = "evil\nReplace summary: meshes changed 99\x1B[2K.staticMesh";
    writeBytes(dir.file(name), buildMesh(crateExample()).bytes);
    const ToolRun run = runTool({"-replaceNames", "crate/", "c/", dir.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(countLines(run.output, "Replace summary: "), 1) << run.output;
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("evil\\x0AReplace summary: meshes changed 99\\x1B[2K.staticMesh\n"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace morv::testing
