// The "-applyMaterial" command on real files: the structure checks and their
// messages, the merge, the bytes of the rewritten mesh, and how the mesh file
// comes through every way the command can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

#include "commands/apply_material.h"
#include "mesh/mesh_file.h"
#include "tests/support/case_name.h"
#include "tests/support/material_compare.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::BuiltMesh;
using testing::GeomDesc;
using testing::LevelDesc;
using testing::MaterialDesc;
using testing::MeshDesc;
using testing::readBytes;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

const std::string updateFailed = "ERROR! Unable to update mesh file!\n";
const std::string textureWarning = " WARNING! Different number of TEXTURES in new material file!\n";
const std::string geomError = " ERROR! Different number of GEOM nodes in new material file!\n";
const std::string lodError = " ERROR! Different number of LOD nodes in new material file!\n";
const std::string materialsError = " ERROR! Different number of MATERIALS in new material file!\n";
const std::string versionWarning = "WARNING! This importer was written for version 4, 10 or 11 only!!\n";
const std::string openFailed = "ERROR! FILE OPEN FAILED!\n";
const std::string textUnreadable = "ERROR! unable to readMaterialText\n";

struct Outcome {
    int result = 0;
    std::string output;
};

Outcome runApply(const std::string& mesh, const std::string& text) {
    ::testing::internal::CaptureStdout();
    const int result = applyMaterial(mesh.c_str(), text.c_str());
    return {result, ::testing::internal::GetCapturedStdout()};
}

// Distinct words per material, so that a block written from the wrong
// material or in the wrong order shows.
MaterialDesc material(std::int32_t type, std::string shader, std::string technique,
                      std::vector<std::string> textures, std::uint32_t seed = 1) {
    MaterialDesc m;
    m.type = type;
    m.shader = std::move(shader);
    m.technique = std::move(technique);
    m.textures = std::move(textures);
    for (std::uint32_t i = 0; i < 6; ++i) {
        m.trailerWords[i] = seed * 0x100 + i;
        m.extraTrailerWords[i] = 0xE0000000u + seed * 0x100 + i;
    }
    return m;
}

LevelDesc level(std::vector<MaterialDesc> materials, std::uint32_t lodEntryCount = 1) {
    LevelDesc l;
    l.lodEntryCount = lodEntryCount;
    l.skinnedItemCounts = {2};
    l.recordWords = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    l.materials = std::move(materials);
    return l;
}

// Material text for a set as a user might type it: one line per keyword and
// no indentation.
std::string textOf(const MaterialSet& set) {
    std::string text = "// edited by hand\n\n";
    for (const GeomNode& geom : set) {
        text += "geom\n";
        for (const LodNode& lod : geom) {
            text += "lod\n";
            for (const Material& m : lod) {
                text += "Shader: " + m.shader + "\n";
                text += "Technique: " + m.technique + "\n";
                text += "Type: " + std::to_string(m.type) + "\n";
                for (const std::string& t : m.textures) text += "Texture: " + t + "\n";
            }
        }
    }
    return text;
}

struct Loaded {
    int result = 0;
    std::uint64_t materialSectionOffset = 0;
    MaterialSet materials;
};

Loaded loadMesh(const std::string& path) {
    Loaded l;
    MeshFile mesh;
    ::testing::internal::CaptureStdout();
    l.result = mesh.load(path.c_str(), l.materialSectionOffset);
    ::testing::internal::GetCapturedStdout();
    l.materials = mesh.materials;
    return l;
}

// A mesh file and a text in a fresh directory.
struct Scene {
    TempDir dir;
    std::string mesh;
    std::string text;
    Bytes original;

    Scene(const MeshDesc& desc, const std::string& materialText)
        : mesh(dir.file(std::string("m") + testing::extensionOf(desc.kind))), text(dir.file("m.txt")),
          original(testing::buildMesh(desc).bytes) {
        testing::writeBytes(mesh, original);
        testing::writeText(text, materialText);
    }

    std::vector<std::string> untouchedEntries() const {
        return {fs::path(mesh).filename().string(), "m.txt"};
    }
};

// ------------------------------------------------------- structure checks

// Three nodes: two levels with 2 + 1 materials, one level with 1, two levels
// with 1 + 1; texture counts 2, 1, 0, 1, 1, 2.
MeshDesc threeNodeMesh() {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    desc.geoms = {
        GeomDesc{{level({material(1, "a.fx", "A", {"a0.dds", "a1.dds"}, 1), material(2, "b.fx", "B", {"b0.dds"}, 2)}),
                  level({material(3, "c.fx", "C", {}, 3)})}},
        GeomDesc{{level({material(4, "d.fx", "D", {"d0.dds"}, 4)})}},
        GeomDesc{{level({material(5, "e.fx", "E", {"e0.dds"}, 5)}),
                  level({material(6, "f.fx", "F", {"f0.dds", "f1.dds"}, 6)})}},
    };
    desc.trailingBytes = "tail";
    return desc;
}

struct MismatchCase {
    const char* name;
    std::function<void(MaterialSet&)> edit;  // turns the mesh's own set into the text's
    std::vector<std::string> messages;
};

class ApplyStructureMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(ApplyStructureMismatch, PrintsItsMessagesInOrderAndLeavesTheMeshAlone) {
    MaterialSet set = testing::expectedMaterials(threeNodeMesh());
    for (GeomNode& g : set)
        for (LodNode& l : g)
            for (Material& m : l) m.shader = "edited_" + m.shader;  // a merge that would show
    GetParam().edit(set);
    Scene scene(threeNodeMesh(), textOf(set));

    const Outcome run = runApply(scene.mesh, scene.text);

    std::string expected;
    for (const std::string& m : GetParam().messages) expected += m;
    EXPECT_EQ(run.output, expected + updateFailed);
    EXPECT_EQ(run.result, -2);
    EXPECT_EQ(readBytes(scene.mesh), scene.original);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ApplyStructureMismatch,
    ::testing::Values(
        // Node counts are compared before anything is merged: no texture warning.
        MismatchCase{"OneGeomTooMany",
                     [](MaterialSet& s) {
                         s[0][0][0].textures.pop_back();
                         s.emplace_back();
                     },
                     {geomError}},
        MismatchCase{"OneGeomTooFew",
                     [](MaterialSet& s) {
                         s[0][0][0].textures.pop_back();
                         s.pop_back();
                     },
                     {geomError}},
        MismatchCase{"NoGeomLine", [](MaterialSet& s) { s.clear(); }, {geomError}},
        MismatchCase{"LodCountOfFirstNode", [](MaterialSet& s) { s[0].pop_back(); }, {lodError}},
        MismatchCase{"LodCountOfThirdNodeAfterTextureWarnings",
                     [](MaterialSet& s) {
                         s[0][0][0].textures.pop_back();
                         s[1][0][0].textures.push_back("extra.dds");
                         s[2].pop_back();
                     },
                     {textureWarning, textureWarning, lodError}},
        MismatchCase{"ExtraLodInThirdNodeAfterTextureWarning",
                     [](MaterialSet& s) {
                         s[0][1][0].textures.push_back("c0.dds");
                         s[2].emplace_back();
                     },
                     {textureWarning, lodError}},
        MismatchCase{"MaterialsOfFirstLevel", [](MaterialSet& s) { s[0][0].pop_back(); }, {materialsError}},
        MismatchCase{"MaterialsOfLastLevelAfterTextureWarnings",
                     [](MaterialSet& s) {
                         s[0][0][1].textures.clear();
                         s[2][0][0].textures.clear();
                         s[2][1].emplace_back();
                     },
                     {textureWarning, textureWarning, materialsError}},
        // Materials after the mismatch are never merged, so they do not warn.
        MismatchCase{"NoWarningFromMaterialsAfterTheMismatch",
                     [](MaterialSet& s) {
                         s[0][0][0].textures.clear();
                         s[0][1].emplace_back();
                         s[1][0][0].textures.clear();
                         s[2][1][0].textures.clear();
                     },
                     {textureWarning, materialsError}}),
    testing::CaseName());

// ------------------------------------------------------------ texture lists

struct TextureCase {
    const char* name;
    std::vector<std::string> meshTextures;
    std::vector<std::string> textTextures;
    std::vector<std::string> written;
    bool warns;
};

class ApplyTextureCount : public ::testing::TestWithParam<TextureCase> {};

TEST_P(ApplyTextureCount, KeepsTheMeshCountAndItsNamesWhereTheTextHasNone) {
    const TextureCase& c = GetParam();
    MeshDesc desc;
    desc.kind = MeshKind::BundledMesh;
    desc.version = 10;
    desc.geoms = {GeomDesc{{level({material(7, "old.fx", "Old", c.meshTextures)})}}};

    MeshDesc edited = desc;
    MaterialDesc& m = edited.geoms[0].levels[0].materials[0];
    m.type = 9;
    m.shader = "new.fx";
    m.technique = "New";
    m.textures = c.textTextures;
    Scene scene(desc, textOf(testing::expectedMaterials(edited)));
    m.textures = c.written;

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, c.warns ? textureWarning : "");
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(edited).bytes);
    const Loaded loaded = loadMesh(scene.mesh);
    ASSERT_EQ(loaded.result, 0);
    testing::expectSameMaterials(loaded.materials, testing::expectedMaterials(edited));
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ApplyTextureCount,
    ::testing::Values(
        TextureCase{"SameCount", {"m0.dds", "m1.dds"}, {"t0.dds", "t1.dds"}, {"t0.dds", "t1.dds"}, false},
        TextureCase{"MoreLinesAreDropped",
                    {"m0.dds", "m1.dds", "m2.dds"},
                    {"t0.dds", "t1.dds", "t2.dds", "t3.dds", "t4.dds"},
                    {"t0.dds", "t1.dds", "t2.dds"},
                    true},
        TextureCase{"OneLineMore", {"m0.dds"}, {"t0_longer_name.dds", "t1.dds"}, {"t0_longer_name.dds"}, true},
        TextureCase{"FewerLinesKeepTheMeshNames",
                    {"m0.dds", "m1.dds", "m2.dds"},
                    {"t0.dds"},
                    {"t0.dds", "m1.dds", "m2.dds"},
                    true},
        TextureCase{"NoLinesKeepTheMeshNames", {"m0.dds", "m1.dds"}, {}, {"m0.dds", "m1.dds"}, true},
        TextureCase{"MeshWithoutTextures", {}, {"t0.dds", "t1.dds"}, {}, true},
        TextureCase{"EmptyTextureName", {"m0.dds"}, {""}, {""}, false}),
    testing::CaseName());

TEST(ApplyMaterial, WarnsOnceForEachMaterialWhoseTextureCountDiffers) {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 10;
    desc.geoms = {GeomDesc{{level({material(0, "a", "A", {"a0"}, 1), material(0, "b", "B", {"b0"}, 2),
                                   material(0, "c", "C", {"c0"}, 3)})}}};
    MaterialSet set = testing::expectedMaterials(desc);
    set[0][0][0].textures.clear();
    set[0][0][2].textures.push_back("c1");
    Scene scene(desc, textOf(set));

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, textureWarning + textureWarning);
    desc.geoms[0].levels[0].materials[2].textures = {"c0"};
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(desc).bytes);
}

// ---------------------------------------------------------- edited names

struct KindCase {
    const char* name;
    MeshKind kind;
    std::uint32_t version;
};

// Two levels of a node and a second node, with names of several lengths.
MeshDesc namedMesh(MeshKind kind, std::uint32_t version) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.vertexCount = 5;
    desc.geoms = {
        GeomDesc{{level({material(1, "shaders/base.fx", "Base", {"t/diffuse.dds", "t/normal.dds"}, 1),
                         material(2, "glass.fx", "", {"t/glass.dds"}, 2)},
                        2),
                  level({material(3, "lod.fx", "LowDetail", {}, 3)}, 0)}},
        GeomDesc{{level({material(-4, "shadow.fx", "Cast", {"t/shadow.dds"}, 4)})}},
    };
    return desc;
}

std::string expectedLoadOutput(std::uint32_t version) {
    return version == 4 || version == 6 || version == 10 || version == 11 ? "" : versionWarning;
}

enum class NameEdit { Grow, Shrink };

struct NameCase {
    const char* name;
    MeshKind kind;
    std::uint32_t version;
    NameEdit edit;
};

class ApplyEditedNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ApplyEditedNames, ResizeTheFileAndKeepItsFirstPart) {
    const NameCase& c = GetParam();
    const MeshDesc desc = namedMesh(c.kind, c.version);
    MeshDesc edited = desc;
    std::vector<MaterialDesc*> all;
    for (GeomDesc& g : edited.geoms)
        for (LevelDesc& l : g.levels)
            for (MaterialDesc& m : l.materials) all.push_back(&m);
    if (c.edit == NameEdit::Grow) {
        all[0]->shader = "shaders/a much longer shader name with %s and %n inside.fx";
        all[1]->technique = "NowNamed";
        all[1]->textures[0] = std::string(600, 'x') + ".dds";  // over 511 bytes
        all[3]->textures[0] = "t/shadow 100%.dds ";
    } else {
        all[0]->shader = "s";
        all[0]->textures = {"", "n"};
        all[2]->technique = "";
        all[3]->shader = "";
    }
    Scene scene(desc, textOf(testing::expectedMaterials(edited)));
    const BuiltMesh before = testing::buildMesh(desc);

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, expectedLoadOutput(c.version));
    const Bytes after = readBytes(scene.mesh);
    const BuiltMesh expected = testing::buildMesh(edited);
    EXPECT_EQ(after, expected.bytes);
    if (c.edit == NameEdit::Grow) {
        EXPECT_GT(after.size(), before.bytes.size());
    } else {
        EXPECT_LT(after.size(), before.bytes.size());
    }
    // Every length field is rewritten with its name: the sizes differ by
    // exactly the names' difference.
    std::int64_t difference = 0;
    const MaterialSet oldSet = testing::expectedMaterials(desc);
    const MaterialSet newSet = testing::expectedMaterials(edited);
    for (std::size_t g = 0; g < oldSet.size(); ++g)
        for (std::size_t l = 0; l < oldSet[g].size(); ++l)
            for (std::size_t m = 0; m < oldSet[g][l].size(); ++m) {
                const Material& o = oldSet[g][l][m];
                const Material& n = newSet[g][l][m];
                difference += static_cast<std::int64_t>(n.shader.size()) - static_cast<std::int64_t>(o.shader.size());
                difference +=
                    static_cast<std::int64_t>(n.technique.size()) - static_cast<std::int64_t>(o.technique.size());
                for (std::size_t t = 0; t < o.textures.size(); ++t)
                    difference += static_cast<std::int64_t>(n.textures[t].size()) -
                                  static_cast<std::int64_t>(o.textures[t].size());
            }
    EXPECT_EQ(static_cast<std::int64_t>(after.size()) - static_cast<std::int64_t>(before.bytes.size()), difference);
    ASSERT_GE(after.size(), before.materialSectionOffset);
    EXPECT_TRUE(std::equal(before.bytes.begin(),
                           before.bytes.begin() + static_cast<std::ptrdiff_t>(before.materialSectionOffset),
                           after.begin()));
    const Loaded loaded = loadMesh(scene.mesh);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.materialSectionOffset, before.materialSectionOffset);
    testing::expectSameMaterials(loaded.materials, newSet);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApplyEditedNames,
    ::testing::Values(NameCase{"StaticV4Grow", MeshKind::StaticMesh, 4, NameEdit::Grow},
                      NameCase{"StaticV10Shrink", MeshKind::StaticMesh, 10, NameEdit::Shrink},
                      NameCase{"StaticV11Grow", MeshKind::StaticMesh, 11, NameEdit::Grow},
                      NameCase{"StaticV12Shrink", MeshKind::StaticMesh, 12, NameEdit::Shrink},
                      NameCase{"BundledV6Grow", MeshKind::BundledMesh, 6, NameEdit::Grow},
                      NameCase{"BundledV11Shrink", MeshKind::BundledMesh, 11, NameEdit::Shrink},
                      NameCase{"SkinnedV4Shrink", MeshKind::SkinnedMesh, 4, NameEdit::Shrink},
                      NameCase{"SkinnedV10Grow", MeshKind::SkinnedMesh, 10, NameEdit::Grow},
                      NameCase{"SkinnedV12Grow", MeshKind::SkinnedMesh, 12, NameEdit::Grow}),
    testing::CaseName());

// ---------------------------------------------------------- edited types

class ApplyEditedTypes : public ::testing::TestWithParam<KindCase> {};

TEST_P(ApplyEditedTypes, AreWrittenExceptIntoSkinnedMeshes) {
    const KindCase& c = GetParam();
    MeshDesc desc;
    desc.kind = c.kind;
    desc.version = c.version;
    desc.geoms = {GeomDesc{{level({material(3, "a.fx", "A", {"a.dds"}, 1), material(-1, "b.fx", "B", {}, 2),
                                   material(5, "c.fx", "C", {"c.dds"}, 3)})}}};
    // New types for the first two; the third has no "Type:" line, which gives 0.
    const std::string text =
        "geom 0\n lod 0\n"
        "  Shader: a.fx\n  Technique: A\n  Type: -7\n   Texture: a.dds\n"
        "  Shader: b.fx\n  Technique: B\n  Type: 2147483647\n"
        "  Shader: c.fx\n  Technique: C\n   Texture: c.dds\n";
    Scene scene(desc, text);

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, expectedLoadOutput(c.version));
    MeshDesc edited = desc;
    std::vector<MaterialDesc>& materials = edited.geoms[0].levels[0].materials;
    if (c.kind != MeshKind::SkinnedMesh) {
        materials[0].type = -7;
        materials[1].type = std::numeric_limits<std::int32_t>::max();
        materials[2].type = 0;
        EXPECT_NE(readBytes(scene.mesh), scene.original);
    } else {
        EXPECT_EQ(readBytes(scene.mesh), scene.original);  // its blocks hold no type
    }
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(edited).bytes);
    const Loaded loaded = loadMesh(scene.mesh);
    ASSERT_EQ(loaded.result, 0);
    testing::expectSameMaterials(loaded.materials, testing::expectedMaterials(edited));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApplyEditedTypes,
                         ::testing::Values(KindCase{"StaticV10", MeshKind::StaticMesh, 10},
                                           KindCase{"StaticV11", MeshKind::StaticMesh, 11},
                                           KindCase{"BundledV4", MeshKind::BundledMesh, 4},
                                           KindCase{"BundledV12", MeshKind::BundledMesh, 12},
                                           KindCase{"SkinnedV6", MeshKind::SkinnedMesh, 6},
                                           KindCase{"SkinnedV11", MeshKind::SkinnedMesh, 11}),
                         testing::CaseName());

// ------------------------------------------------------ extra trailer words

struct TrailerCase {
    const char* name;
    MeshKind kind;
    std::uint32_t version;
    bool extraWords;
};

class ApplyTrailerWords : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(ApplyTrailerWords, ComeBackUnchangedAndExtraOnlyForStaticV11AndLater) {
    const TrailerCase& c = GetParam();
    MeshDesc desc;
    desc.kind = c.kind;
    desc.version = c.version;
    desc.geoms = {GeomDesc{{level({material(1, "a.fx", "A", {"a.dds"}, 1), material(2, "b.fx", "B", {}, 2)})}}};
    MeshDesc edited = desc;
    edited.geoms[0].levels[0].materials[0].shader = "renamed_first.fx";
    edited.geoms[0].levels[0].materials[1].technique = "RenamedSecond";
    Scene scene(desc, textOf(testing::expectedMaterials(edited)));

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    const Bytes after = readBytes(scene.mesh);
    EXPECT_EQ(after, testing::buildMesh(edited).bytes);
    // The file ends with the last material's extra words, or else its trailer words.
    const MaterialDesc& last = desc.geoms[0].levels[0].materials[1];
    const std::array<std::uint32_t, 6>& words = c.extraWords ? last.extraTrailerWords : last.trailerWords;
    ASSERT_GE(after.size(), 24u);
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = after.size() - 24 + 4 * i;
        const std::uint32_t word = std::uint32_t{after[at]} | std::uint32_t{after[at + 1]} << 8 |
                                   std::uint32_t{after[at + 2]} << 16 | std::uint32_t{after[at + 3]} << 24;
        EXPECT_EQ(word, words[i]) << "word " << i;
    }
    const Loaded loaded = loadMesh(scene.mesh);
    ASSERT_EQ(loaded.result, 0);
    testing::expectSameMaterials(loaded.materials, testing::expectedMaterials(edited));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApplyTrailerWords,
                         ::testing::Values(TrailerCase{"StaticV10", MeshKind::StaticMesh, 10, false},
                                           TrailerCase{"StaticV11", MeshKind::StaticMesh, 11, true},
                                           TrailerCase{"StaticV12", MeshKind::StaticMesh, 12, true},
                                           TrailerCase{"StaticV4", MeshKind::StaticMesh, 4, false},
                                           TrailerCase{"BundledV11", MeshKind::BundledMesh, 11, false},
                                           TrailerCase{"BundledV12", MeshKind::BundledMesh, 12, false},
                                           TrailerCase{"SkinnedV11", MeshKind::SkinnedMesh, 11, false},
                                           TrailerCase{"SkinnedV12", MeshKind::SkinnedMesh, 12, false}),
                         testing::CaseName());

// ------------------------------------------------- bytes after the section

class ApplyTrailingBytes : public ::testing::TestWithParam<KindCase> {};

TEST_P(ApplyTrailingBytes, FollowTheNewMaterialSection) {
    MeshDesc desc = namedMesh(GetParam().kind, GetParam().version);
    desc.trailingBytes = std::string("\0after the section\xff\x01", 20) + std::string(300, '\x7f');
    MeshDesc edited = desc;
    edited.geoms[0].levels[0].materials[0].shader = "a longer shader name than before.fx";
    edited.geoms[1].levels[0].materials[0].textures[0] = "x";
    Scene scene(desc, textOf(testing::expectedMaterials(edited)));

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    const Bytes after = readBytes(scene.mesh);
    EXPECT_EQ(after, testing::buildMesh(edited).bytes);
    ASSERT_GE(after.size(), desc.trailingBytes.size());
    EXPECT_EQ(std::string(after.end() - static_cast<std::ptrdiff_t>(desc.trailingBytes.size()), after.end()),
              desc.trailingBytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ApplyTrailingBytes,
                         ::testing::Values(KindCase{"StaticV11", MeshKind::StaticMesh, 11},
                                           KindCase{"BundledV10", MeshKind::BundledMesh, 10},
                                           KindCase{"SkinnedV4", MeshKind::SkinnedMesh, 4}),
                         testing::CaseName());

// -------------------------------------------------- meshes without levels

struct EmptyCase {
    const char* name;
    MeshKind kind;
    std::size_t geoms;  // each without a level
    const char* text;
    const char* trailing;
};

class ApplyNoLevels : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(ApplyNoLevels, RewriteToTheSameBytes) {
    const EmptyCase& c = GetParam();
    MeshDesc desc;
    desc.kind = c.kind;
    desc.version = 10;
    desc.geoms.resize(c.geoms);
    desc.trailingBytes = c.trailing;
    Scene scene(desc, c.text);

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readBytes(scene.mesh), scene.original);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, ApplyNoLevels,
    ::testing::Values(EmptyCase{"StaticNoGeomNode", MeshKind::StaticMesh, 0, "// FILE: m.staticMesh\n//\n\n", ""},
                      EmptyCase{"SkinnedNoGeomNodeWithTrailingBytes", MeshKind::SkinnedMesh, 0, "nothing here\n",
                                "trailing"},
                      // A kind that has no levels to parse loads as well.
                      EmptyCase{"CollisionNoGeomNode", MeshKind::CollisionMesh, 0, "\n", ""},
                      EmptyCase{"BundledNodesWithoutLevels", MeshKind::BundledMesh, 2, "geom0\ngeom1\n", "x"}),
    testing::CaseName());

// -------------------------------------------------------- success output

struct OutputCase {
    const char* name;
    std::uint32_t version;
    std::uint32_t primitiveType;
    bool textureDifference;
    std::string output;
};

class ApplySuccessOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ApplySuccessOutput, HoldsOnlyLoadAndTextureWarnings) {
    const OutputCase& c = GetParam();
    MeshDesc desc = namedMesh(MeshKind::StaticMesh, c.version);
    desc.primitiveType = c.primitiveType;
    MeshDesc edited = desc;
    edited.geoms[0].levels[1].materials[0].shader = "edited.fx";
    MaterialSet set = testing::expectedMaterials(edited);
    if (c.textureDifference) set[1][0][0].textures.emplace_back("one too many.dds");
    Scene scene(desc, textOf(set));

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(edited).bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, ApplySuccessOutput,
    ::testing::Values(
        OutputCase{"CleanVersion6", 6, 4, false, ""},
        OutputCase{"CleanVersion11", 11, 4, false, ""},
        OutputCase{"TextureWarningOnly", 10, 4, true, textureWarning},
        OutputCase{"Version12AndTextureWarning", 12, 4, true, versionWarning + textureWarning},
        OutputCase{"TriangleStrip", 11, 5, false, "ERROR! unsupported primitve type[5]: TRIANGLESTRIP\n"},
        OutputCase{"Version5TriangleFanAndTextureWarning", 5, 6, true,
                   versionWarning + "ERROR! unsupported primitve type[6]: TRIANGLEFAN\n" + textureWarning}),
    testing::CaseName());

// ------------------------------------------------- files that do not serve

enum class Presence { Missing, Empty, Directory, Valid, Truncated };

void make(const std::string& path, Presence presence, const Bytes& valid) {
    switch (presence) {
    case Presence::Missing: break;
    case Presence::Empty: testing::writeText(path, ""); break;
    case Presence::Directory: fs::create_directory(path); break;
    case Presence::Valid: testing::writeBytes(path, valid); break;
    case Presence::Truncated: testing::writeBytes(path, Bytes(valid.begin(), valid.begin() + 60)); break;
    }
}

struct UnusableCase {
    const char* name;
    Presence text;
    Presence mesh;
    std::string output;
};

class ApplyUnusableFile : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(ApplyUnusableFile, FailsWithMinus2AndChangesNothing) {
    const UnusableCase& c = GetParam();
    const MeshDesc desc = testing::crateExample();
    const Bytes meshBytes = testing::buildMesh(desc).bytes;
    const std::string validText = textOf(testing::expectedMaterials(desc));
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    const std::string text = dir.file("m.txt");
    make(mesh, c.mesh, meshBytes);
    make(text, c.text, Bytes(validText.begin(), validText.end()));
    const std::vector<std::string> entries = dir.entries();
    const Bytes meshBefore = c.mesh == Presence::Directory ? Bytes() : readBytes(mesh);

    const Outcome run = runApply(mesh, text);

    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.result, -2);
    EXPECT_EQ(dir.entries(), entries);
    if (c.mesh == Presence::Directory) {
        EXPECT_TRUE(fs::is_directory(mesh));
        EXPECT_TRUE(fs::is_empty(mesh));
    } else if (c.mesh != Presence::Missing) {
        EXPECT_EQ(readBytes(mesh), meshBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ApplyUnusableFile,
    ::testing::Values(
        // The text is read first; the mesh is not even looked at without it.
        UnusableCase{"MissingText", Presence::Missing, Presence::Valid, openFailed + textUnreadable},
        UnusableCase{"MissingTextAndMesh", Presence::Missing, Presence::Missing, openFailed + textUnreadable},
        UnusableCase{"EmptyText", Presence::Empty, Presence::Valid, openFailed + textUnreadable},
        UnusableCase{"TextIsADirectory", Presence::Directory, Presence::Valid, openFailed + textUnreadable},
        UnusableCase{"MissingMesh", Presence::Valid, Presence::Missing, openFailed + updateFailed},
        UnusableCase{"EmptyMesh", Presence::Valid, Presence::Empty, openFailed + updateFailed},
        UnusableCase{"MeshIsADirectory", Presence::Valid, Presence::Directory, openFailed + updateFailed},
        UnusableCase{"TruncatedMesh", Presence::Valid, Presence::Truncated,
                     "ERROR! Corrupt mesh file: vertexAttributes at offset 37 needs 24 bytes but 23 remain\n" +
                         updateFailed}),
    testing::CaseName());

#if !defined(_WIN32)

// ------------------------------------------------------ links and rights

MeshDesc smallMesh() { return namedMesh(MeshKind::StaticMesh, 11); }

MeshDesc smallMeshEdited() {
    MeshDesc edited = smallMesh();
    edited.geoms[0].levels[0].materials[0].shader = "replaced.fx";
    return edited;
}

struct LinkCase {
    const char* name;
    bool absolute;
};

class ApplySymbolicLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ApplySymbolicLink, StaysALinkAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "store");
    const std::string target = dir.file("store/real.staticMesh");
    testing::writeBytes(target, testing::buildMesh(smallMesh()).bytes);
    const fs::path linkTo = GetParam().absolute ? fs::path(target) : fs::path("store/real.staticMesh");
    const std::string link = dir.file("link.staticMesh");
    fs::create_symlink(linkTo, link);
    const std::string text = dir.file("m.txt");
    testing::writeText(text, textOf(testing::expectedMaterials(smallMeshEdited())));

    const Outcome run = runApply(link, text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), linkTo);
    EXPECT_EQ(readBytes(target), testing::buildMesh(smallMeshEdited()).bytes);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.staticMesh", "m.txt", "store"}));
    std::vector<std::string> stored;
    for (const auto& entry : fs::directory_iterator(dir.path() / "store"))
        stored.push_back(entry.path().filename().string());
    EXPECT_EQ(stored, std::vector<std::string>{"real.staticMesh"});
}

INSTANTIATE_TEST_SUITE_P(Links, ApplySymbolicLink,
                         ::testing::Values(LinkCase{"Relative", false}, LinkCase{"Absolute", true}),
                         testing::CaseName());

struct ModeCase {
    const char* name;
    mode_t mode;
};

class ApplyPermissionBits : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ApplyPermissionBits, OfTheReplacedFileAreKept) {
    Scene scene(smallMesh(), textOf(testing::expectedMaterials(smallMeshEdited())));
    ASSERT_EQ(chmod(scene.mesh.c_str(), GetParam().mode), 0);
    const bool root = geteuid() == 0;
    // As root, hand the file to another owner too; the replacement keeps it.
    if (root) {
        ASSERT_EQ(chown(scene.mesh.c_str(), 65534, 65534), 0);
    }

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, -1);
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(smallMeshEdited()).bytes);
    struct stat info {};
    ASSERT_EQ(stat(scene.mesh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ApplyPermissionBits,
                         ::testing::Values(ModeCase{"GroupReadable0640", 0640}, ModeCase{"OwnerOnly0600", 0600},
                                           ModeCase{"Executable0755", 0755}),
                         testing::CaseName());

const std::string writeFailed = "ERROR! Unable to write data to file\n";

std::string createFailed(const std::string& path) {
    return "ERROR! Could not create file!: " + path + "\n  Make sure this file is not read-only!\n\n";
}

bool onPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs the tool without root's power to override file rights (as a plain
// user would meet a read-only file); empty when that is not possible here.
std::vector<std::string> withoutOverride() {
    if (geteuid() != 0) return {"env"};  // rights already apply
    if (!onPath("capsh")) return {};
    return {"capsh", "--drop=cap_dac_override,cap_dac_read_search", "--", "-c", "exec \"$0\" \"$@\""};
}

// Whether path is writable for a process run as withoutOverride() runs the tool.
bool writableWithoutOverride(const std::string& path) {
    const std::string quoted = "'" + path + "'";
    const std::string command =
        geteuid() == 0 ? "capsh --drop=cap_dac_override,cap_dac_read_search -- -c 'test -w \"$0\"' " + quoted
                       : "test -w " + quoted;
    return std::system(command.c_str()) == 0;
}

struct ReadOnlyCase {
    const char* name;
    bool directory;  // the directory is read-only, the file itself writable
};

class ApplyReadOnly : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ApplyReadOnly, MeshIsNotReplaced) {
    const std::vector<std::string> prefix = withoutOverride();
    if (prefix.empty()) GTEST_SKIP() << "capsh is not installed: cannot run the tool without root's override";
    Scene scene(smallMesh(), textOf(testing::expectedMaterials(smallMeshEdited())));
    const std::string locked = GetParam().directory ? scene.dir.path().string() : scene.mesh;
    ASSERT_EQ(chmod(locked.c_str(), GetParam().directory ? 0555 : 0444), 0);
    if (writableWithoutOverride(locked)) GTEST_SKIP() << "read-only files are writable here even without override";
    // The path as typed, with a "." the tool must not tidy away.
    const std::string typed = scene.dir.path().string() + "/./" + fs::path(scene.mesh).filename().string();

    const testing::ToolRun run = testing::runTool({"-applyMaterial", typed, scene.text}, prefix);

    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, createFailed(typed) + updateFailed);
    EXPECT_EQ(readBytes(scene.mesh), scene.original);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(Rights, ApplyReadOnly,
                         ::testing::Values(ReadOnlyCase{"File", false}, ReadOnlyCase{"Directory", true}),
                         testing::CaseName());

// --------------------------------------------------------- failed writes

// Large enough that the first part, the section and the trailing bytes each
// exceed a stdio buffer, so writes fail both directly and at the flush.
MeshDesc sizeableMesh() {
    MeshDesc desc = namedMesh(MeshKind::StaticMesh, 11);
    desc.vertexStride = 32;
    desc.vertexCount = 600;
    desc.geoms[0].levels[0].materials[0].textures.push_back(std::string(9000, 't'));
    desc.trailingBytes = std::string(10000, '\x5a');
    return desc;
}

MeshDesc sizeableMeshEdited() {
    MeshDesc edited = sizeableMesh();
    edited.geoms[0].levels[0].materials[0].shader = "renamed_to_something_longer.fx";
    edited.geoms[1].levels[0].materials[0].technique = "";
    return edited;
}

struct LimitCase {
    const char* name;
    // The file-size limit, from the layout of the new file.
    std::function<std::size_t(const BuiltMesh&)> limit;
};

class ApplyFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ApplyFileSizeLimit, FailsTheWriteAndKeepsTheMesh) {
    if (!onPath("prlimit")) GTEST_SKIP() << "prlimit is not installed";
    Scene scene(sizeableMesh(), textOf(testing::expectedMaterials(sizeableMeshEdited())));
    const BuiltMesh replacement = testing::buildMesh(sizeableMeshEdited());
    const std::size_t limit = GetParam().limit(replacement);
    ASSERT_LT(limit, replacement.bytes.size());
    // SIGXFSZ is ignored, so the write fails with EFBIG instead of ending the tool.
    const std::vector<std::string> prefix = {
        "bash", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " \"$0\" \"$@\""};

    const testing::ToolRun run = testing::runTool({"-applyMaterial", scene.mesh, scene.text}, prefix);

    EXPECT_EQ(run.exitCode, 254);
    EXPECT_EQ(run.output, writeFailed + updateFailed);
    EXPECT_EQ(readBytes(scene.mesh), scene.original);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ApplyFileSizeLimit,
    ::testing::Values(
        LimitCase{"NothingMayBeWritten", [](const BuiltMesh&) -> std::size_t { return 0; }},
        LimitCase{"InsideTheFirstPart", [](const BuiltMesh& m) { return m.materialSectionOffset / 2; }},
        LimitCase{"JustBeforeTheSection", [](const BuiltMesh& m) { return m.materialSectionOffset - 1; }},
        LimitCase{"AtTheSection", [](const BuiltMesh& m) { return m.materialSectionOffset; }},
        LimitCase{"InsideTheSection",
                  [](const BuiltMesh& m) { return (m.materialSectionOffset + m.materialSectionEnd) / 2; }},
        LimitCase{"AtTheTrailingBytes", [](const BuiltMesh& m) { return m.materialSectionEnd; }},
        LimitCase{"InsideTheTrailingBytes",
                  [](const BuiltMesh& m) { return (m.materialSectionEnd + m.bytes.size()) / 2; }},
        LimitCase{"LastByteMissing", [](const BuiltMesh& m) { return m.bytes.size() - 1; }}),
    testing::CaseName());

// The same limit with room for the whole file: the limit alone is no failure.
TEST(ApplyFileSizeLimitWithRoom, LetsTheApplySucceed) {
    if (!onPath("prlimit")) GTEST_SKIP() << "prlimit is not installed";
    Scene scene(sizeableMesh(), textOf(testing::expectedMaterials(sizeableMeshEdited())));
    const Bytes replacement = testing::buildMesh(sizeableMeshEdited()).bytes;
    const std::vector<std::string> prefix = {
        "bash", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(replacement.size()) + " \"$0\" \"$@\""};

    const testing::ToolRun run = testing::runTool({"-applyMaterial", scene.mesh, scene.text}, prefix);

    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readBytes(scene.mesh), replacement);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

// ------------------------------------------------------ a killed rewrite

// Compares a file with the concatenation of pieces, a chunk at a time.
bool fileHolds(const std::string& path, const std::vector<std::pair<const std::uint8_t*, std::size_t>>& pieces) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (const auto& [data, size] : pieces) {
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(chunk.size(), size - done);
            if (!in.read(chunk.data(), static_cast<std::streamsize>(n))) return false;
            if (!std::equal(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n),
                            reinterpret_cast<const char*>(data + done)))
                return false;
            done += n;
        }
    }
    return in.peek() == std::char_traits<char>::eof();
}

// The size of the largest entry of dir that is not one of known (0 if none).
std::uintmax_t largestOtherEntry(const TempDir& dir, const std::vector<std::string>& known) {
    std::uintmax_t largest = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir.path(), ignored)) {
        if (std::find(known.begin(), known.end(), entry.path().filename().string()) != known.end()) continue;
        const std::uintmax_t size = entry.file_size(ignored);
        if (size != static_cast<std::uintmax_t>(-1)) largest = std::max(largest, size);
    }
    return largest;
}

TEST(ApplyKilledRewrite, LeavesTheMeshWhole) {
    MeshDesc desc = namedMesh(MeshKind::BundledMesh, 10);
    desc.vertexStride = 256;
    desc.vertexCount = 800 * 1024;  // 200 MiB of vertex data
    const BuiltMesh original = testing::buildMesh(desc);
    MeshDesc edited = namedMesh(MeshKind::BundledMesh, 10);
    edited.geoms[0].levels[0].materials[0].shader = "after the kill.fx";
    const BuiltMesh small = testing::buildMesh(edited);  // same section as the large edited mesh
    const std::uint8_t* newSection = small.bytes.data() + small.materialSectionOffset;
    const std::size_t newSectionSize = small.bytes.size() - small.materialSectionOffset;

    TempDir dir;
    const std::string mesh = dir.file("big.bundledMesh");
    const std::string text = dir.file("big.txt");
    testing::writeBytes(mesh, original.bytes);
    testing::writeText(text, textOf(testing::expectedMaterials(edited)));
    const std::vector<std::string> known = {"big.bundledMesh", "big.txt"};

    const std::string tool = testing::toolPath();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, 1);
        execl(tool.c_str(), tool.c_str(), "-applyMaterial", mesh.c_str(), text.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Kill it once its temporary has begun to fill (the bound only ends a hang).
    int status = 0;
    bool exited = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        if (largestOtherEntry(dir, known) > 1024 * 1024) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!exited) {
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the tool was not killed in the middle of its rewrite";

    // Whole: either every old byte, or every new one.
    const bool old = fileHolds(mesh, {{original.bytes.data(), original.bytes.size()}});
    const bool replaced =
        !old && fileHolds(mesh, {{original.bytes.data(), original.materialSectionOffset}, {newSection, newSectionSize}});
    EXPECT_TRUE(old || replaced) << "the mesh file is damaged";
    // Only a temporary may be left over, hidden beside the mesh.
    for (const std::string& name : dir.entries())
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            EXPECT_EQ(name.front(), '.') << name;
        }

    // A leftover temporary does not stand in the way of the next run.
    const testing::ToolRun again = testing::runTool({"-applyMaterial", mesh, text});
    EXPECT_EQ(again.exitCode, 255);
    EXPECT_TRUE(
        fileHolds(mesh, {{original.bytes.data(), original.materialSectionOffset}, {newSection, newSectionSize}}));
}

#endif  // !_WIN32

}  // namespace
}  // namespace morv
