// The export command's protection of an existing material file, and the
// text of a large mesh, which is written as the mesh is read.
#include "single/get_material.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "materialtext/material_text_writer.h"
#include "tests/support/case_name.h"
#include "tests/support/material_set_text.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::readText;
using testing::TempDir;

struct Exported {
    CommandResult result = CommandResult::Failed;
    std::string output;
    std::string errors;
};

Exported exportQuietly(const std::string& mesh, const std::string& text) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Exported e;
    e.result = getMaterial(mesh.c_str(), text.c_str());
    e.errors = ::testing::internal::GetCapturedStderr();
    e.output = ::testing::internal::GetCapturedStdout();
    return e;
}

class GetMaterial : public ::testing::Test {
protected:
    void SetUp() override { testing::writeBytes(mesh, testing::buildMesh(testing::crateExample()).bytes); }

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
    EXPECT_EQ(written.rfind(testing::textFileBytes("// FILE: " + mesh + "\n//\n\ngeom0\n"), 0), 0u);
    EXPECT_EQ(written.find('#'), std::string::npos);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"crate.staticMesh", "crate.txt"}));
}

TEST_F(GetMaterial, ExportsTwiceToTheSameBytes) {
    ASSERT_EQ(exportQuietly(mesh, text).result, CommandResult::Done);
    const std::string first = readText(text);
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

// A mesh whose text is some 4 MB, several of the writer's chunks: names
// of every length up to 40 with NULs at every place (the text keeps what is
// before the first), and halfway a shader longer than a chunk.
testing::MeshDesc largeMesh() {
    testing::MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    testing::LevelDesc level;
    for (int m = 0; m < 24000; ++m) {
        const auto length = static_cast<std::size_t>(m % 41);
        std::string named(length, static_cast<char>('a' + m % 26));
        if (length != 0 && m % 3 != 0) named[static_cast<std::size_t>(m) % length] = '\0';
        const std::string shader = m == 12000 ? std::string(MaterialTextWriter::backgroundChunkSize + 50000, 'L')
                                              : "shaders/" + std::to_string(m) + ".fx";
        level.materials.push_back(testing::materialOf(
            m % 9, shader, named, {named, "textures/" + std::to_string(m) + ".dds"}, static_cast<std::uint32_t>(m)));
    }
    desc.geoms = {testing::GeomDesc{{level}}};
    return desc;
}

// The text the test builder's materials give, as its own writer writes it.
std::string expectedText(const TempDir& dir, const std::string& mesh, const testing::MeshDesc& desc) {
    const std::string path = dir.file("expected");
    std::FILE* stream = std::fopen(path.c_str(), "w");
    testing::writeMaterialSet(stream, mesh.c_str(), testing::expectedMaterials(desc));
    std::fclose(stream);
    std::string text = readText(path);
    std::filesystem::remove(path);
    return text;
}

TEST(GetMaterialOfALargeMesh, WritesTheWholeTextOverTheOldOne) {
    TempDir dir;
    const std::string mesh = dir.file("large.staticMesh");
    const std::string text = dir.file("large.txt");
    const testing::MeshDesc desc = largeMesh();
    testing::writeBytes(mesh, testing::buildMesh(desc).bytes);
    testing::writeText(text, "my edits\n");
    const std::string expected = expectedText(dir, mesh, desc);
    ASSERT_GT(expected.size(), 3 * MaterialTextWriter::backgroundChunkSize);
    const Exported e = exportQuietly(mesh, text);
    EXPECT_EQ(e.result, CommandResult::Done);
    EXPECT_EQ(e.output, "");
    EXPECT_EQ(e.errors, "");
    EXPECT_TRUE(readText(text) == expected) << "the text differs from the builder's";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"large.staticMesh", "large.txt"}));
}

// A mesh found bad only in its last material, when most of its text is
// written: the temporary goes, an old text keeps its bytes, and the
// messages are those of a mesh found bad before anything was written. Also
// where no temporary can be made: the mesh is still reported first.
struct BadLargeMeshCase {
    const char* name;
    const char* text;  // in the test's folder
    bool oldText;      // a text is there before
};

class GetMaterialOfABadLargeMesh : public ::testing::TestWithParam<BadLargeMeshCase> {};

TEST_P(GetMaterialOfABadLargeMesh, TouchesNoTextAndReportsTheMesh) {
    const BadLargeMeshCase& c = GetParam();
    TempDir dir;
    const std::string mesh = dir.file("cut.staticMesh");
    const testing::BuiltMesh built = testing::buildMesh(largeMesh());
    std::vector<std::uint8_t> bytes = built.bytes;
    bytes.resize(built.materialSectionEnd - 5);  // into the last block's extra trailer words
    testing::writeBytes(mesh, bytes);
    const std::string text = dir.file(c.text);
    if (c.oldText) testing::writeText(text, "my edits\n");
    const Exported e = exportQuietly(mesh, text);
    const std::string offset = std::to_string(built.materialSectionEnd - 24);
    EXPECT_EQ(e.result, CommandResult::Failed);
    EXPECT_EQ(e.output, "ERROR! Corrupt mesh file: extraTrailerWords at offset " + offset +
                            " needs 24 bytes but 19 remain\nERROR! Unable to import mesh!\n");
    EXPECT_EQ(e.errors, "morvMaterials: " + mesh + ": extraTrailerWords at offset " + offset +
                            " needs 24 bytes but the file has 19 left: it is cut short or not a mesh of this kind\n");
    if (c.oldText) {
        EXPECT_EQ(readText(text), "my edits\n");
    }
    std::vector<std::string> expected{"cut.staticMesh"};
    if (c.oldText) expected.push_back(c.text);
    EXPECT_EQ(dir.entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, GetMaterialOfABadLargeMesh,
                         ::testing::Values(BadLargeMeshCase{"OverAnOldText", "old.txt", true},
                                           BadLargeMeshCase{"WithoutAnOldText", "new.txt", false},
                                           BadLargeMeshCase{"IntoAFolderThatIsNotThere", "no/such/folder/new.txt",
                                                            false}),
                         testing::CaseName());

// An export over a text that holds exactly what it would write leaves it
// alone (its time kept: nothing is written or renamed over it), after the
// same warnings of the mesh; any other text is replaced. A small and a large
// mesh (its text many times the comparison's buffer), the difference at the
// start, in the middle and at the end, and the text one byte longer or shorter.
struct ExistingTextCase {
    const char* name;
    bool large;
    std::string (*edit)(std::string text);  // the text there, made from the export's own
    bool kept;
};

class GetMaterialOverAText : public ::testing::TestWithParam<ExistingTextCase> {};

TEST_P(GetMaterialOverAText, LeavesAnEqualTextAloneAndReplacesAnyOther) {
    const ExistingTextCase& c = GetParam();
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    testing::MeshDesc desc = c.large ? largeMesh() : testing::crateExample();
    desc.version = 7;  // warned of at each read
    testing::writeBytes(mesh, testing::buildMesh(desc).bytes);
    const std::string text = dir.file("m.txt");
    const Exported first = exportQuietly(mesh, text);
    ASSERT_EQ(first.result, CommandResult::Done);
    ASSERT_NE(first.output, "") << "the version is warned of";
    const std::string fresh = readText(text);
    testing::writeText(text, c.edit(fresh));
    std::filesystem::last_write_time(text,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const auto past = std::filesystem::last_write_time(text);  // as the file system keeps it

    const Exported again = exportQuietly(mesh, text);
    EXPECT_EQ(again.result, CommandResult::Done);
    EXPECT_EQ(again.output, first.output);
    EXPECT_EQ(again.errors, first.errors);
    EXPECT_TRUE(readText(text) == fresh) << "the text is the export's";
    EXPECT_EQ(std::filesystem::last_write_time(text) == past, c.kept);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.txt"}));
}

std::string asItIs(std::string text) { return text; }
std::string firstByteChanged(std::string text) {
    text[0] = '#';
    return text;
}
std::string middleByteChanged(std::string text) {
    text[text.size() / 2] ^= 1;
    return text;
}
std::string lastByteChanged(std::string text) {
    text.back() = 'x';
    return text;
}
std::string oneByteMore(std::string text) { return text + "\n"; }
std::string oneByteFewer(std::string text) {
    text.pop_back();
    return text;
}

INSTANTIATE_TEST_SUITE_P(Commands, GetMaterialOverAText,
                         ::testing::Values(ExistingTextCase{"Equal", false, &asItIs, true},
                                           ExistingTextCase{"EqualLarge", true, &asItIs, true},
                                           ExistingTextCase{"FirstByteChanged", false, &firstByteChanged, false},
                                           ExistingTextCase{"MiddleByteChangedLarge", true, &middleByteChanged, false},
                                           ExistingTextCase{"LastByteChangedLarge", true, &lastByteChanged, false},
                                           ExistingTextCase{"OneByteMore", false, &oneByteMore, false},
                                           ExistingTextCase{"OneByteFewerLarge", true, &oneByteFewer, false}),
                         testing::CaseName());

}  // namespace
}  // namespace morv
