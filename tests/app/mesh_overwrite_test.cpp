// An export never writes its text over a mesh file: not over the mesh it
// read (by the same path, another spelling, a hard or symbolic link) and not
// over any other existing file with a mesh kind's extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

enum class Link { None, Hard, Symbolic };

struct OverwriteCase {
    std::string name;
    std::string materialPath;  // as typed, in the folder of m.staticMesh
    std::string existing;      // a file made first ("" for none), as a copy of other.bundledMesh's bytes or a link
    Link link;                 // existing is a link to linkTarget instead
    std::string linkTarget;
    bool refused;
};

class MeshOverwrite : public ::testing::TestWithParam<OverwriteCase> {
protected:
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : dir.entries()) files[name] = readText(dir.file(name));
        return files;
    }

    TempDir dir;
};

TEST_P(MeshOverwrite, IsRefusedWhereAMeshWouldBeLost) {
    const OverwriteCase& c = GetParam();
#if defined(_WIN32)
    if (c.link == Link::Symbolic) GTEST_SKIP() << "symbolic links need rights on Windows; the POSIX run covers them";
#endif
    writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
    writeText(dir.file("other.bundledMesh"), "another mesh's bytes");
    if (c.link == Link::Hard) fs::create_hard_link(dir.file(c.linkTarget), dir.file(c.existing));
    if (c.link == Link::Symbolic) fs::create_symlink(c.linkTarget, dir.file(c.existing));
    if (c.link == Link::None && !c.existing.empty()) writeText(dir.file(c.existing), "another mesh's bytes");
    const auto before = snapshot();

    const ToolRun run = runTool({"-getMaterial", "m.staticMesh", c.materialPath}, {}, dir.path().string());

    if (c.refused) {
        EXPECT_EQ(run.exitCode, 254);
        EXPECT_EQ(run.output, "ERROR! Material file is a mesh file, not overwritten: " + c.materialPath +
                                  "\nERROR! Unable to write material file!\n");
        EXPECT_EQ(snapshot(), before);
    } else {
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(readText(dir.file(c.materialPath)).rfind(textFileBytes("// FILE: m.staticMesh\n"), 0), 0u);
        EXPECT_EQ(readText(dir.file("m.staticMesh")), before.at("m.staticMesh"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MeshOverwrite,
    ::testing::Values(OverwriteCase{"TheMeshItself", "m.staticMesh", "", Link::None, "", true},
                      OverwriteCase{"TheMeshSpelledOtherwise", "./m.staticMesh", "", Link::None, "", true},
                      OverwriteCase{"AHardLinkToTheMesh", "hard.txt", "hard.txt", Link::Hard, "m.staticMesh", true},
                      OverwriteCase{"ASymbolicLinkToTheMesh", "link.txt", "link.txt", Link::Symbolic, "m.staticMesh",
                                    true},
                      OverwriteCase{"AnotherMesh", "other.bundledMesh", "", Link::None, "", true},
                      OverwriteCase{"AnotherMeshInCapitals", "x.SKINNEDMESH", "x.SKINNEDMESH", Link::None, "", true},
                      OverwriteCase{"ACollisionMesh", "c.collisionmesh", "c.collisionmesh", Link::None, "", true},
                      OverwriteCase{"ALinkToAnotherMesh", "t.txt", "t.txt", Link::Symbolic, "other.bundledMesh", true},
                      // A mesh kind's extension on a name where no file is yet: nothing to lose.
                      OverwriteCase{"ANewFileWithAMeshExtension", "new.staticMesh", "", Link::None, "", false},
                      OverwriteCase{"AnExistingTextFile", "old.txt", "old.txt", Link::None, "", false}),
    CaseName());

// A file whose bytes are a mesh, whatever its name or link says: a copy of
// one, a hard link to one or a symbolic link to one under a text's name, a
// mesh without an extension. Each kind is recognised by its bytes.
struct ContentCase {
    const char* name;
    MeshKind kind;
    const char* materialPath;
    Link link;  // how materialPath reaches the mesh file "other"
};

class MeshOverwriteByContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(MeshOverwriteByContent, IsRefusedWithTheMeshUnchanged) {
    const ContentCase& c = GetParam();
#if defined(_WIN32)
    if (c.link == Link::Symbolic) GTEST_SKIP() << "symbolic links need rights on Windows; the POSIX run covers them";
#endif
    TempDir dir;
    writeBytes(dir.file("m.staticMesh"), buildMesh(crateExample()).bytes);
    MeshDesc other = crateExample();
    other.kind = c.kind;
    other.version = 10;
    const std::vector<std::uint8_t> otherBytes = buildMesh(other).bytes;
    writeBytes(dir.file("other"), otherBytes);
    if (c.link == Link::Hard) fs::create_hard_link(dir.file("other"), dir.file(c.materialPath));
    if (c.link == Link::Symbolic) fs::create_symlink("other", dir.file(c.materialPath));
    if (c.link == Link::None && std::string(c.materialPath) != "other")
        writeBytes(dir.file(c.materialPath), otherBytes);

    const ToolRun run = runTool({"-getMaterial", "m.staticMesh", c.materialPath}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, std::string("ERROR! Material file is a mesh file, not overwritten: ") + c.materialPath +
                              "\nERROR! Unable to write material file!\n");
    EXPECT_EQ(readBytes(dir.file("other")), otherBytes);
    EXPECT_EQ(readBytes(dir.file(c.materialPath)), otherBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MeshOverwriteByContent,
    ::testing::Values(ContentCase{"ABundledMeshCopiedToATextName", MeshKind::BundledMesh, "q.txt", Link::None},
                      ContentCase{"AHardLinkToABundledMesh", MeshKind::BundledMesh, "q.txt", Link::Hard},
                      ContentCase{"ASymbolicLinkToASkinnedMesh", MeshKind::SkinnedMesh, "q.txt", Link::Symbolic},
                      ContentCase{"AStaticMeshWithoutAnExtension", MeshKind::StaticMesh, "other", Link::None}),
    CaseName());

}  // namespace
}  // namespace morv::testing
