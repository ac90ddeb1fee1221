// The export command's protection of an existing material file.
#include "commands/get_material.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::readText;
using testing::TempDir;

// Runs getMaterial on meshes built in a temporary folder and checks the text it writes, its result
// and its silence on standard output. The tests go through exportQuietly, which hands the result
// and the captured output back together in this struct. The fixture supplies a ready mesh, while
// the test over the mesh kinds builds its own meshes and folders.
struct Exported {
    CommandResult result = CommandResult::Failed;
    std::string output;
};

Exported exportQuietly(const std::string& mesh, const std::string& text) {
    ::testing::internal::CaptureStdout();
    Exported e;
    e.result = getMaterial(mesh.c_str(), text.c_str());
    // Capturing has to end before the return: GoogleTest allows one stdout capture at a time, so
    // one left open would break the next call.
    e.output = ::testing::internal::GetCapturedStdout();
    return e;
}

class GetMaterial : public ::testing::Test {
protected:
    void SetUp() override { testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes); }

    // Declared before the two paths because members are initialised in declaration order and both
    // are made from it.
    TempDir dir;
    const std::string mesh = dir.file("crate.staticMesh");
    const std::string text = dir.file("crate.txt");
};

TEST_F(GetMaterial, ReplacesAnExistingTextWhole) {
    testing::writeText(text, std::string(5000, '#'));  // longer than the new text
    const Exported e = exportQuietly(mesh, text);
    EXPECT_EQ(e.result, CommandResult::Done);
    EXPECT_EQ(e.output, "");
    const std::string written = readText(text);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(written.rfind(testing::textFileBytes("// FILE: " + mesh + "\n//\n\ngeom0\n"), 0), 0u);
    EXPECT_EQ(written.find('#'), std::string::npos);
    // The listing is exact, so a leftover temporary or backup file would fail here too.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"crate.staticMesh", "crate.txt"}));
}

TEST_F(GetMaterial, ExportsTwiceToTheSameBytes) {
    ASSERT_EQ(exportQuietly(mesh, text).result, CommandResult::Done);
    const std::string first = readText(text);
    // The header names the mesh and not the text file, so another target name must not change a
    // byte.
    ASSERT_EQ(exportQuietly(mesh, dir.file("again.txt")).result, CommandResult::Done);
    EXPECT_EQ(readText(dir.file("again.txt")), first);
}

// The text of each kind: SkinnedMesh blocks hold no type, so theirs read 0.
TEST(GetMaterialKinds, ExportTheTextOfEveryKind) {
    for (const MeshKind kind : {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh}) {
        testing::MeshDesc desc;
        desc.kind = kind;
        desc.version = kind == MeshKind::SkinnedMesh ? 4 : 10;
        testing::MaterialDesc first;
        first.type = 5;
        first.shader = "a.fx";
        first.technique = "T 1";
        first.textures = {"x.dds", ""};
        testing::MaterialDesc second;
        second.type = -3;
        // geom0 has two levels and geom1 none; only the second level gets materials, so the text
        // must show an empty lod0 and a bare geom1.
        desc.geoms = {testing::GeomDesc{{testing::LevelDesc{}, testing::LevelDesc{}}}, testing::GeomDesc{}};
        desc.geoms[0].levels[1].materials = {first, second};
        TempDir dir;
        const std::string mesh = dir.file(std::string("k") + testing::extensionOf(kind));
        const std::string text = dir.file("k.txt");
        testing::writeBytes(mesh, testing::buildMesh(desc).bytes);
        const Exported e = exportQuietly(mesh, text);
        EXPECT_EQ(e.result, CommandResult::Done);
        EXPECT_EQ(e.output, "");
        const bool skinned = kind == MeshKind::SkinnedMesh;
        EXPECT_EQ(readText(text), testing::textFileBytes("// FILE: " + mesh +
                                                         "\n//\n\ngeom0\n lod0\n\n lod1\n\n"
                                                         "  Shader: a.fx\n  Technique: T 1\n  Type: " +
                                                         (skinned ? "0" : "5") +
                                                         "\n   Texture: x.dds\n   Texture: \n\n"
                                                         "  Shader: \n  Technique: \n  Type: " +
                                                         (skinned ? "0" : "-3") + "\n\ngeom1\n"))
            << testing::extensionOf(kind);
    }
}

}  // namespace
}  // namespace morv
