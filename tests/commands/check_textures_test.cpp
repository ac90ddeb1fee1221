// -checkTextures over real folders: texture paths found exactly, found only
// in another letter case, missing, written with "\", under the first or the
// second root, and leaving their root (a file really lies there, which must
// not be found); each problem once with its count and first mesh, the
// summary, the statuses, and the same report at any number of threads.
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

// Builds a mesh with one node and one level that refers to the given textures, in the given order.
// The order matters, because the report lists problems as they are first met.
testing::MeshDesc meshNaming(MeshKind kind, const std::vector<std::string>& textures) {
    testing::MeshDesc desc;
    desc.kind = kind;
    desc.version = 10;
    desc.geoms.resize(1);
    desc.geoms[0].levels.resize(1);
    // Split over two materials, so that a mesh's references come from more than one.
    const std::size_t half = textures.size() / 2;
    // The division rounds down: eight textures split four and four, while a single one gives 0 and
    // 1, which leaves the first material without textures.
    desc.geoms[0].levels[0].materials.push_back(testing::materialOf(
        0, "a.fx", "Opaque", std::vector<std::string>(textures.begin(), textures.begin() + static_cast<long>(half))));
    desc.geoms[0].levels[0].materials.push_back(testing::materialOf(
        1, "b.fx", "Glass", std::vector<std::string>(textures.begin() + static_cast<long>(half), textures.end())));
    return desc;
}

// The default content is a plain word even for a .dds file. The check is about whether a path
// leads to a file, so the bytes do not have to be a real image.
void writeFile(const fs::path& path, const std::string& text = "texture") {
    fs::create_directories(path.parent_path());
    testing::writeText(path.string(), text);
}

void writeMesh(const fs::path& path, const testing::MeshDesc& desc) {
    fs::create_directories(path.parent_path());
    testing::writeBytes(path.string(), testing::buildMesh(desc).bytes);
}

// Spells a path with the platform's own separator, as the tool does when it names a mesh.
std::string meshPath(const fs::path& relative) { return relative.string(); }

// Lays out two roots, "mod" and "game", with a file beside them that belongs to neither. The
// meshes under "meshes" bring every kind of problem, and the one under "good" is clean only if
// both roots are given. Each test gets its own copy of the folder.
class CheckTextures : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.path() / "mod" / "textures" / "a.dds");
        // Differs from the reference "textures/other.dds" in letter case, in the name as well as
        // the extension.
        writeFile(dir.path() / "mod" / "textures" / "Other.DDS");
        writeFile(dir.path() / "mod" / "textures" / "sub" / "b.dds");
        // Here the folders differ in case too, so "textures/common/stone.dds" needs every part of
        // the path matched loosely, and under the second root.
        writeFile(dir.path() / "game" / "Textures" / "Common" / "Stone.dds");
        writeFile(dir.path() / "game" / "shared" / "exact.dds");
        writeFile(dir.path() / "outside.dds");  // where "../outside.dds" would lead from a root
        // Eight references, all spelt differently. The last one climbs with ".." but stays inside
        // its root, so it counts as found, while "../outside.dds" leaves the root and does not.
        writeMesh(dir.path() / "meshes" / "one.staticMesh",
                  meshNaming(MeshKind::StaticMesh, {"textures/a.dds", "textures\\sub\\b.dds", "textures/other.dds",
                                                    "textures/missing.dds", "../outside.dds", "shared/exact.dds",
                                                    "textures/common/stone.dds", "textures/../textures/a.dds"}));
        // Repeats "textures/missing.dds" from the first mesh, which makes two references to one
        // path. The other three are new: one in the wrong case and two absolute paths, one in each
        // platform's style.
        writeMesh(dir.path() / "meshes" / "two.bundledMesh",
                  meshNaming(MeshKind::BundledMesh,
                             {"textures/missing.dds", "TEXTURES\\A.DDS", "/abs/x.dds", "C:\\game\\x.dds"}));
        // Four references but three paths, since "textures/a.dds" comes twice. The "./" and the
        // double slash in the third must not keep it from being found.
        writeMesh(dir.path() / "good" / "fine.skinnedMesh",
                  meshNaming(MeshKind::SkinnedMesh,
                             {"textures/a.dds", "textures\\sub\\b.dds", "./shared//exact.dds", "textures/a.dds"}));
    }

    // Puts the option in front and runs in the fixture's folder, so roots and meshes can be given
    // by relative names and are printed that way.
    ToolRun check(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-checkTextures"};
        all.insert(all.end(), args.begin(), args.end());
        return runTool(all, {}, dir.path().string());
    }

    TempDir dir;
};

TEST_F(CheckTextures, ReportsEachProblemOnceWithItsCountAndFirstMesh) {
    const std::string one = meshPath(fs::path("meshes") / "one.staticMesh");
    const std::string two = meshPath(fs::path("meshes") / "two.bundledMesh");
    // Problems come in the order of their first reference, the first mesh before the second. The
    // sums agree: 8 + 4 = 12 references, one path shared, so 11 paths, and 4 + 3 + 1 + 3 = 11.
    // Paths are counted as written, so "textures/a.dds" and "TEXTURES\A.DDS" are two.
    const std::string expected =
        "[case mismatch] textures/other.dds\n"
        "  found as: mod/textures/Other.DDS\n"
        "  references: 1, first in: " +
        one +
        "\n"
        "[missing] textures/missing.dds\n"
        "  references: 2, first in: " +
        one +
        "\n"
        "[outside the roots] ../outside.dds\n"
        "  references: 1, first in: " +
        one +
        "\n"
        "[case mismatch] textures/common/stone.dds\n"
        "  found as: game/Textures/Common/Stone.dds\n"
        "  references: 1, first in: " +
        one +
        "\n"
        "[case mismatch] TEXTURES\\A.DDS\n"
        "  found as: mod/textures/a.dds\n"
        "  references: 1, first in: " +
        two +
        "\n"
        "[outside the roots] /abs/x.dds\n"
        "  references: 1, first in: " +
        two +
        "\n"
        "[outside the roots] C:\\game\\x.dds\n"
        "  references: 1, first in: " +
        two +
        "\n"
        "Texture summary: meshes read 2, not read 0; references 12; paths 11: found 4, case mismatches 3, "
        "missing 1, outside the roots 3\n";
    // With eight threads the meshes may finish in any order, yet the counts, the first mesh and
    // the order of the problems must be those of a single thread.
    for (const char* threads : {"1", "8"}) {
        // Gives the roots in both accepted forms, as a separate word and after "=".
        const ToolRun run = check({"--root", "mod", "--root=game", "-j", threads, "meshes"});
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_EQ(run.output, expected) << "-j " << threads;
        // Texture problems are the result of the check and go to standard output. Standard error
        // stays free for meshes or arguments that cannot be used.
        EXPECT_EQ(run.errors, "");
    }
}

TEST_F(CheckTextures, AllFoundExactlyEndsWithZeroAndTheSummaryAlone) {
    const ToolRun run = check({"good", "--root", "mod", "--root", "game"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output,
              "Texture summary: meshes read 1, not read 0; references 4; paths 3: found 3, case mismatches 0, "
              "missing 0, outside the roots 0\n");
}

TEST_F(CheckTextures, OnlyTheRootsGivenAreSearched) {
    // Without the game's folder its textures are missing, though they exist.
    const ToolRun run = check({"--root", "mod", "good"});
    EXPECT_EQ(run.exitCode, 1);
    // The path is quoted as the mesh spells it, with its "./" and double slash, so it can be
    // searched for in the material text.
    EXPECT_NE(run.output.find("[missing] ./shared//exact.dds\n"), std::string::npos) << run.output;
}

TEST_F(CheckTextures, ADamagedMeshIsNamedOnStandardErrorAndFailsTheCheck) {
    testing::BuiltMesh cut = testing::buildMesh(meshNaming(MeshKind::StaticMesh, {"textures/a.dds"}));
    // Ends the file 12 bytes into its material section, so everything before the materials is
    // whole and the reading fails only there.
    cut.bytes.resize(cut.materialSectionOffset + 12);
    testing::writeBytes((dir.path() / "good" / "cut.staticMesh").string(), cut.bytes);
    const ToolRun run = check({"--root", "mod", "--root", "game", "good"});
    // All textures that could be looked up are found, so the 1 comes from the unread mesh alone.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("morvMaterials: " + meshPath(fs::path("good") / "cut.staticMesh") + ": "),
              std::string::npos)
        << run.errors;
    // Still 4 references and 3 paths, as with the good mesh alone. The damaged mesh is counted as
    // not read and adds none of its references.
    EXPECT_EQ(run.output,
              "Texture summary: meshes read 1, not read 1; references 4; paths 3: found 3, case mismatches 0, "
              "missing 0, outside the roots 0\n");
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;  // after -checkTextures, in the fixture's folder
    int status;
    // A part of the message expected on standard error, not the whole of it.
    const char* detail;
};

// Takes the parameter through the interface class, because the fixture already derives from Test
// and a second Test base would make the class ambiguous.
class CheckTexturesStatus : public CheckTextures, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CheckTexturesStatus, EndsAsDocumented) {
    const ToolRun run = check(GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().status) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().detail), std::string::npos) << run.errors;
    // Status 2 means the command line was refused before any checking, so not even a summary is
    // printed. With status 1 a report may be there, and it is not looked at.
    if (GetParam().status == 2) {
        EXPECT_EQ(run.output, "");
    }
}

// In the case of the missing path, both roots and the good folder are given as well, so "gone" is
// the only reason for the 1. The last case searches a folder that exists but holds textures and no
// mesh.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CheckTexturesStatus,
    ::testing::Values(
        StatusCase{"NoRoot", {"good"}, 2, "usage: morvMaterials -checkTextures"},
        StatusCase{"RootWithoutValue", {"good", "--root"}, 2, "needs a value"},
        StatusCase{"RootIsAFile", {"--root", "outside.dds", "good"}, 2, "outside.dds: --root is not a folder"},
        StatusCase{"RootMissing", {"--root", "nowhere", "good"}, 2, "nowhere: --root is not a folder"},
        StatusCase{"UnknownOption", {"--root", "mod", "-x", "good"}, 2, "unknown option \"-x\""},
        StatusCase{"NoPath", {"--root", "mod"}, 2, "usage: morvMaterials -checkTextures"},
        StatusCase{
            "PathMissing", {"--root", "mod", "--root", "game", "good", "gone"}, 1, "gone: no such file or folder"},
        StatusCase{"NoMeshFound", {"--root", "mod", "mod"}, 1, "no mesh file found"}),
    testing::CaseName());

}  // namespace
}  // namespace morv
