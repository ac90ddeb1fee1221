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

#include "mesh/mesh_file.h"
#include "single/apply_material.h"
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
using testing::materialOf;
using testing::MeshDesc;
using testing::readBytes;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The expected messages, compared byte for byte, so the leading space of the texture and structure
// messages and the line end of each one count. Tests build a whole expected output by adding these
// together in the order the command prints them.
const std::string updateFailed = "ERROR! Unable to update mesh file!\n";
const std::string textureWarning = " WARNING! Different number of TEXTURES in new material file!\n";
// The three structure errors differ in which count failed. In the mismatch cases one of them ends
// the merge, and updateFailed follows it as the last line.
const std::string geomError = " ERROR! Different number of GEOM nodes in new material file!\n";
const std::string lodError = " ERROR! Different number of LOD nodes in new material file!\n";
const std::string materialsError = " ERROR! Different number of MATERIALS in new material file!\n";
// The wording leaves out version 6, yet a mesh of version 6 loads without this line.
// expectedLoadOutput holds the list of versions that stay quiet, and the message text is no guide
// to it.
const std::string versionWarning = "WARNING! This importer was written for version 4, 10 or 11 only!!\n";
const std::string openFailed = "ERROR! FILE OPEN FAILED!\n";
const std::string textUnreadable = "ERROR! unable to readMaterialText\n";

// What one run of the command gave: its result and all it printed to standard output. An Outcome
// that nobody filled in reads as a failure.
struct Outcome {
    CommandResult result = CommandResult::Failed;
    std::string output;
};

// Runs the command in this process rather than through the tool, with standard output captured.
// What goes to standard error is not part of the output. GoogleTest allows one capture of standard
// output at a time, so this must not be called while another is open.
Outcome runApply(const std::string& mesh, const std::string& text) {
    ::testing::internal::CaptureStdout();
    // The result is kept in a variable so that the command has finished before the capture is
    // read. Reading the capture also ends it, and text printed later would go to the test's log
    // instead.
    const CommandResult result = applyMaterial(mesh.c_str(), text.c_str());
    return {result, ::testing::internal::GetCapturedStdout()};
}

// A level around the given materials. The counts and words are fixed and the eight words differ
// from each other and from the skipped one, so wherever the builder writes them, a rewrite that
// lost or shifted one would show when the bytes are compared.
LevelDesc level(std::vector<MaterialDesc> materials, std::uint32_t lodEntryCount = 1) {
    LevelDesc l;
    l.lodEntryCount = lodEntryCount;
    l.skinnedItemCounts = {2};
    l.lodWords = {11, 12, 13, 14, 15, 16, 17, 18};
    l.lodSkippedWord = 19;
    l.materials = std::move(materials);
    return l;
}

// Material text for a set as a user might type it: one line per keyword and
// no indentation.
std::string textOf(const MaterialSet& set) {
    // The lines carry no index, so their order alone tells which node and level a material belongs
    // to. Names go in as they are, without escaping: one that begins with a blank or holds a line
    // end would not read back the same. A set without nodes gives just the comment line and a
    // blank line, which is what the case NoGeomLine applies.
    std::string text = "// edited by hand\n\n";
    for (const GeomNode& geom : set) {
        text += "geom\n";
        for (const LodNode& lod : geom) {
            text += "lod\n";
            for (const Material& m : lod) {
                text += "Shader: " + m.shader + "\n";
                text += "Technique: " + m.technique + "\n";
                text += "Type: " + std::to_string(m.type) + "\n";
                // A material without textures gets no "Texture:" line at all, while one empty
                // texture name gets a line with nothing after the space. The merge sees these as
                // zero textures and one texture.
                for (const std::string& t : m.textures) text += "Texture: " + t + "\n";
            }
        }
    }
    return text;
}

// What a fresh load of a mesh file found. The fields are held by value because the MeshFile they
// come from is gone when loadMesh returns. They are worth reading only once loaded has been
// checked.
struct Loaded {
    bool loaded = false;
    std::uint64_t materialSectionOffset = 0;
    MaterialSet materials;
};

// Reads the mesh back through the loader, which shows that a rewritten file parses, beyond having
// the bytes the builder expects. What the load prints is captured and thrown away, since runApply
// has already compared the command's own output.
Loaded loadMesh(const std::string& path) {
    Loaded l;
    MeshFile mesh;
    ::testing::internal::CaptureStdout();
    l.loaded = mesh.load(path.c_str());
    ::testing::internal::GetCapturedStdout();
    l.materialSectionOffset = mesh.materialSectionOffset();
    l.materials = mesh.materials();
    return l;
}

// A mesh file and a text in a fresh directory.
struct Scene {
    // The order of the members matters: they are initialised as declared, and mesh and text ask
    // dir for their paths, so dir has to come first.
    TempDir dir;
    std::string mesh;
    std::string text;
    Bytes original;

    // The load is given nothing but a path, so the file gets the extension that fits desc.kind.
    // The bytes written are kept in original, which lets a test show later that a failed apply
    // changed nothing.
    Scene(const MeshDesc& desc, const std::string& materialText)
        : mesh(dir.file(std::string("m") + testing::extensionOf(desc.kind))), text(dir.file("m.txt")),
          original(testing::buildMesh(desc).bytes) {
        testing::writeBytes(mesh, original);
        testing::writeText(text, materialText);
    }

    // The names the folder should hold after any run, whether it worked or failed. The comparison
    // covers the whole list in order, mesh first, so a temporary file left behind by the rewrite
    // makes it fail just as a missing mesh does.
    std::vector<std::string> untouchedEntries() const { return {fs::path(mesh).filename().string(), "m.txt"}; }
};

// ------------------------------------------------------- structure checks

// Three nodes: two levels with 2 + 1 materials, one level with 1, two levels
// with 1 + 1; texture counts 2, 1, 0, 1, 1, 2.
MeshDesc threeNodeMesh() {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    // The edits of the mismatch cases index into this as [node][level][material]: [0][0][1] is
    // b.fx, [0][1][0] is c.fx, which has no texture, and [2][1][0] is f.fx. Changing the shape or
    // a texture count here changes which warnings those cases must expect.
    desc.geoms = {
        GeomDesc{
            {level({materialOf(1, "a.fx", "A", {"a0.dds", "a1.dds"}, 1), materialOf(2, "b.fx", "B", {"b0.dds"}, 2)}),
             level({materialOf(3, "c.fx", "C", {}, 3)})}},
        GeomDesc{{level({materialOf(4, "d.fx", "D", {"d0.dds"}, 4)})}},
        GeomDesc{{level({materialOf(5, "e.fx", "E", {"e0.dds"}, 5)}),
                  level({materialOf(6, "f.fx", "F", {"f0.dds", "f1.dds"}, 6)})}},
    };
    desc.trailingBytes = "tail";
    return desc;
}

struct MismatchCase {
    const char* name;
    // Runs on a set in which every shader has already been renamed, and may change counts at any
    // depth.
    std::function<void(MaterialSet&)> edit;  // turns the mesh's own set into the text's
    // The messages of the merge alone, in order. The test adds updateFailed itself, as every case
    // here ends with it.
    std::vector<std::string> messages;
};

class ApplyStructureMismatch : public ::testing::TestWithParam<MismatchCase> {};

// Each case starts from the mesh's own materials and breaks one node, level or material count, so
// the message can come from that break alone. Comparing the whole output checks how many messages
// there are and their order as well as their wording.
TEST_P(ApplyStructureMismatch, PrintsItsMessagesInOrderAndLeavesTheMeshAlone) {
    MaterialSet set = testing::expectedMaterials(threeNodeMesh());
    // Without new names, a command that merged half the set and wrote it before meeting the
    // mismatch could leave the same bytes and pass. With every shader renamed, a single merged
    // material that reached the file changes it.
    for (GeomNode& g : set)
        for (LodNode& l : g)
            for (Material& m : l) m.shader = "edited_" + m.shader;  // a merge that would show
    GetParam().edit(set);
    Scene scene(threeNodeMesh(), textOf(set));

    const Outcome run = runApply(scene.mesh, scene.text);

    std::string expected;
    for (const std::string& m : GetParam().messages) expected += m;
    EXPECT_EQ(run.output, expected + updateFailed);
    EXPECT_EQ(run.result, CommandResult::Failed);
    EXPECT_EQ(readBytes(scene.mesh), scene.original);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(Texts, ApplyStructureMismatch,
                         ::testing::Values(
                             // Node counts are compared before anything is merged: no texture warning.
                             MismatchCase{"OneGeomTooMany",
                                          [](MaterialSet& s) {
                                              // The first material now has one texture in the text
                                              // against two in the mesh. Had the merge begun
                                              // before the node counts were compared, a texture
                                              // warning would come before geomError.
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
                                              // Level counts are compared as each node is reached,
                                              // not up front. Material a.fx has 1 texture against
                                              // 2 and warns, d.fx in the second node has 2 against
                                              // 1 and warns, and then the third node has 1 level
                                              // against 2 and stops the run.
                                              s[0][0][0].textures.pop_back();
                                              s[1][0][0].textures.push_back("extra.dds");
                                              s[2].pop_back();
                                          },
                                          {textureWarning, textureWarning, lodError}},
                             MismatchCase{"ExtraLodInThirdNodeAfterTextureWarning",
                                          [](MaterialSet& s) {
                                              // c.fx is the one material without a texture in the
                                              // mesh, so a single line in the text is already a
                                              // difference. The third node then has 3 levels
                                              // against 2.
                                              s[0][1][0].textures.push_back("c0.dds");
                                              s[2].emplace_back();
                                          },
                                          {textureWarning, lodError}},
                             MismatchCase{
                                 "MaterialsOfFirstLevel", [](MaterialSet& s) { s[0][0].pop_back(); }, {materialsError}},
                             MismatchCase{"MaterialsOfLastLevelAfterTextureWarnings",
                                          [](MaterialSet& s) {
                                              // Both cleared lists belong to materials ahead of
                                              // the break: b.fx in the first node and e.fx in the
                                              // third node's first level. The last level then has
                                              // 2 materials against 1, so both warnings are out
                                              // before the error.
                                              s[0][0][1].textures.clear();
                                              s[2][0][0].textures.clear();
                                              s[2][1].emplace_back();
                                          },
                                          {textureWarning, textureWarning, materialsError}},
                             // Materials after the mismatch are never merged, so they do not warn.
                             MismatchCase{"NoWarningFromMaterialsAfterTheMismatch",
                                          [](MaterialSet& s) {
                                              // The first level is merged and warns once. The
                                              // second level has 2 materials against 1 and ends
                                              // the run, so the lists cleared in the second and
                                              // third nodes print nothing.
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
    // The list the mesh should hold afterwards, always as long as meshTextures. Each place takes
    // the text's name if the text has one there, and otherwise keeps the mesh's: m0, m1, m2 with
    // the single line t0 gives t0, m1, m2.
    std::vector<std::string> written;
    // True when the two counts differ, in either direction. It is one warning per material,
    // however many names are dropped or kept.
    bool warns;
};

class ApplyTextureCount : public ::testing::TestWithParam<TextureCase> {};

// The type, shader and technique change in every case, so the test also shows that a difference in
// the texture count does not keep the material's other fields from being merged.
TEST_P(ApplyTextureCount, KeepsTheMeshCountAndItsNamesWhereTheTextHasNone) {
    const TextureCase& c = GetParam();
    MeshDesc desc;
    desc.kind = MeshKind::BundledMesh;
    desc.version = 10;
    desc.geoms = {GeomDesc{{level({materialOf(7, "old.fx", "Old", c.meshTextures, 1)})}}};

    MeshDesc edited = desc;
    // A reference into edited, which serves twice: first as the source of the text, then as the
    // mesh expected after the apply.
    MaterialDesc& m = edited.geoms[0].levels[0].materials[0];
    m.type = 9;
    m.shader = "new.fx";
    m.technique = "New";
    m.textures = c.textTextures;
    Scene scene(desc, textOf(testing::expectedMaterials(edited)));
    // This has to come after the Scene is built. The text must list the names the user typed,
    // while the bytes expected below must hold the merged list.
    m.textures = c.written;

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, CommandResult::Done);
    EXPECT_EQ(run.output, c.warns ? textureWarning : "");
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(edited).bytes);
    const Loaded loaded = loadMesh(scene.mesh);
    ASSERT_TRUE(loaded.loaded);
    testing::expectSameMaterials(loaded.materials, testing::expectedMaterials(edited));
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(Lists, ApplyTextureCount,
                         ::testing::Values(TextureCase{.name = "SameCount",
                                                       .meshTextures = {"m0.dds", "m1.dds"},
                                                       .textTextures = {"t0.dds", "t1.dds"},
                                                       .written = {"t0.dds", "t1.dds"},
                                                       .warns = false},
                                           TextureCase{
                                               .name = "MoreLinesAreDropped",
                                               .meshTextures = {"m0.dds", "m1.dds", "m2.dds"},
                                               .textTextures = {"t0.dds", "t1.dds", "t2.dds", "t3.dds", "t4.dds"},
                                               .written = {"t0.dds", "t1.dds", "t2.dds"},
                                               .warns = true},
                                           TextureCase{.name = "OneLineMore",
                                                       .meshTextures = {"m0.dds"},
                                                       .textTextures = {"t0_longer_name.dds", "t1.dds"},
                                                       .written = {"t0_longer_name.dds"},
                                                       .warns = true},
                                           TextureCase{.name = "FewerLinesKeepTheMeshNames",
                                                       .meshTextures = {"m0.dds", "m1.dds", "m2.dds"},
                                                       .textTextures = {"t0.dds"},
                                                       .written = {"t0.dds", "m1.dds", "m2.dds"},
                                                       .warns = true},
                                           TextureCase{.name = "NoLinesKeepTheMeshNames",
                                                       .meshTextures = {"m0.dds", "m1.dds"},
                                                       .textTextures = {},
                                                       .written = {"m0.dds", "m1.dds"},
                                                       .warns = true},
                                           TextureCase{.name = "MeshWithoutTextures",
                                                       .meshTextures = {},
                                                       .textTextures = {"t0.dds", "t1.dds"},
                                                       .written = {},
                                                       .warns = true},
                                           TextureCase{.name = "EmptyTextureName",
                                                       .meshTextures = {"m0.dds"},
                                                       .textTextures = {""},
                                                       .written = {""},
                                                       .warns = false}),
                         testing::CaseName());

// The first material has no texture line against 1 and the third has 2 against 1, while the second
// matches. Two warnings therefore mean one for each differing material, neither one for the whole
// run nor one for each material.
TEST(ApplyMaterial, WarnsOnceForEachMaterialWhoseTextureCountDiffers) {
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 10;
    desc.geoms = {GeomDesc{{level({materialOf(0, "a", "A", {"a0"}, 1), materialOf(0, "b", "B", {"b0"}, 2),
                                   materialOf(0, "c", "C", {"c0"}, 3)})}}};
    MaterialSet set = testing::expectedMaterials(desc);
    set[0][0][0].textures.clear();
    set[0][0][2].textures.push_back("c1");
    Scene scene(desc, textOf(set));

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, CommandResult::Done);
    EXPECT_EQ(run.output, textureWarning + textureWarning);
    desc.geoms[0].levels[0].materials[2].textures = {"c0"};
    // The file ends as it began: the cleared list keeps a0, and c1 has no place in the mesh and is
    // dropped.
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(desc).bytes);
}

// ----------------------------------------- edit, apply, compare the bytes

// Two levels of a node and a second node, with names of several lengths.
MeshDesc namedMesh(MeshKind kind, std::uint32_t version) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.vertexCount = 5;
    // materialsOf numbers these 0 to 3 in file order: base.fx, glass.fx, lod.fx, shadow.fx. The
    // edits below rely on those numbers and on the texture counts 2, 1, 0 and 1. The levels also
    // differ in their lodEntryCount, which is 2, 0 and 1.
    desc.geoms = {
        GeomDesc{{level({materialOf(1, "shaders/base.fx", "Base", {"t/diffuse.dds", "t/normal.dds"}, 1),
                         materialOf(2, "glass.fx", "", {"t/glass.dds"}, 2)},
                        2),
                  level({materialOf(3, "lod.fx", "LowDetail", {}, 3)}, 0)}},
        GeomDesc{{level({materialOf(-4, "shadow.fx", "Cast", {"t/shadow.dds"}, 4)})}},
    };
    return desc;
}

// The output expected from a run whose texture counts all match, so that loading the mesh is the
// one thing that could print. Versions 4, 6, 10 and 11 load in silence, and others, such as 12,
// give the warning once.
std::string expectedLoadOutput(std::uint32_t version) {
    return version == 4 || version == 6 || version == 10 || version == 11 ? "" : versionWarning;
}

// Gathers the materials of all nodes and levels in file order, so that an edit can pick one by a
// single number. The pointers lead into desc and stay good as long as no vector of nodes, levels
// or materials in it is resized, so edits may change names but not add materials.
std::vector<MaterialDesc*> materialsOf(MeshDesc& desc) {
    std::vector<MaterialDesc*> all;
    for (GeomDesc& g : desc.geoms)
        for (LevelDesc& l : g.levels)
            for (MaterialDesc& m : l.materials) all.push_back(&m);
    return all;
}

// Every length field is rewritten with its name, so longer names move all
// that follows.
void growNames(MeshDesc& desc) {
    const std::vector<MaterialDesc*> all = materialsOf(desc);
    // The percent signs would be replaced, or worse, if a name were ever used as a format string
    // on its way through the text or the mesh.
    all[0]->shader = "shaders/a much longer shader name with %s and %n inside.fx";
    all[1]->technique = "NowNamed";
    all[1]->textures[0] = std::string(600, 'x') + ".dds";  // over 511 bytes
    // Ends in a blank on purpose: a blank after a name belongs to it and must reach the mesh, and
    // so must the percent sign.
    all[3]->textures[0] = "t/shadow 100%.dds ";
}

// The counterpart of growNames: the new section is shorter than the old one, so bytes left over
// from the old file's end would show.
void shrinkNames(MeshDesc& desc) {
    const std::vector<MaterialDesc*> all = materialsOf(desc);
    all[0]->shader = "s";
    // Still two names, as in the mesh. ApplyEditedMesh expects no texture warning, so an edit used
    // there may change the names in a list but not their number.
    all[0]->textures = {"", "n"};
    all[2]->technique = "";
    all[3]->shader = "";
}

// Three materials in one level, for new types.
MeshDesc typedMesh(MeshKind kind, std::uint32_t version) {
    // The names and texture counts are those of typesText, so the types are all that applying it
    // can change.
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.geoms = {GeomDesc{{level({materialOf(3, "a.fx", "A", {"a.dds"}, 1), materialOf(-1, "b.fx", "B", {}, 2),
                                   materialOf(5, "c.fx", "C", {"c.dds"}, 3)})}}};
    return desc;
}

// New types for the first two; the third has no "Type:" line, which gives 0.
const char* const typesText =
    "geom 0\n lod 0\n"
    "  Shader: a.fx\n  Technique: A\n  Type: -7\n   Texture: a.dds\n"
    "  Shader: b.fx\n  Technique: B\n  Type: 2147483647\n"
    "  Shader: c.fx\n  Technique: C\n   Texture: c.dds\n";

// What typesText does to typedMesh: nothing in a SkinnedMesh, whose blocks hold no type.
void retypeAsTheText(MeshDesc& desc) {
    // For a SkinnedMesh the expected mesh is the unchanged one, which is why its type cases are
    // marked SameBytes. The command must still report success there.
    if (desc.kind == MeshKind::SkinnedMesh) return;
    std::vector<MaterialDesc>& materials = desc.geoms[0].levels[0].materials;
    materials[0].type = -7;
    materials[1].type = std::numeric_limits<std::int32_t>::max();
    // The mesh had 5 here. A missing "Type:" line does not keep the mesh's value, unlike a missing
    // "Texture:" line, which keeps the mesh's name.
    materials[2].type = 0;
}

// Two materials whose trailer words (and, in StaticMesh of version 11 and
// later, extra trailer words) must come back as they were.
MeshDesc twoMaterialMesh(MeshKind kind, std::uint32_t version) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.geoms = {GeomDesc{{level({materialOf(1, "a.fx", "A", {"a.dds"}, 1), materialOf(2, "b.fx", "B", {}, 2)})}}};
    return desc;
}

// One name in each block grows by 12 bytes: the shader from 4 to 16 and the technique from 1 to
// 13. The section gets 24 bytes longer, so words copied from their old offsets would come out
// wrong.
void renameBoth(MeshDesc& desc) {
    desc.geoms[0].levels[0].materials[0].shader = "renamed_first.fx";
    desc.geoms[0].levels[0].materials[1].technique = "RenamedSecond";
}

MeshDesc meshWithTrailingBytes(MeshKind kind, std::uint32_t version) {
    MeshDesc desc = namedMesh(kind, version);
    // The length 20 is given because the literal begins with a zero byte and would otherwise make
    // an empty string. With the 300 bytes after it, 320 bytes follow the section, among them
    // values that are not text.
    desc.trailingBytes = std::string("\0after the section\xff\x01", 20) + std::string(300, '\x7f');
    return desc;
}

// The first shader grows from 15 to 35 bytes and the last texture shrinks from 12 to 1, so the
// section grows by 9 and the trailing bytes must move by just that much.
void renameBeforeTheTrailingBytes(MeshDesc& desc) {
    desc.geoms[0].levels[0].materials[0].shader = "a longer shader name than before.fx";
    desc.geoms[1].levels[0].materials[0].textures[0] = "x";
}

// A section of some 3 MiB, which the rewrite writes out in several pieces:
// edits at the first and last material and on either side of each piece's
// end must all land.
MeshDesc manyMaterialMesh(MeshKind kind, std::uint32_t version) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    std::uint32_t seed = 0;
    for (int g = 0; g < 2; ++g) {
        GeomDesc geom;
        for (int l = 0; l < 3; ++l) {
            std::vector<MaterialDesc> materials;
            for (int m = 0; m < 2000; ++m) {
                // Runs from 1 to 12000 over 2 nodes of 3 levels with 2000 materials each, and does
                // not restart in a level. It goes into the type and into every name, so a material
                // written in another's place would show.
                const std::uint32_t s = ++seed;
                const std::string id = std::to_string(s);
                materials.push_back(materialOf(static_cast<std::int32_t>(s),
                                               "shader_" + id + std::string(50, 's') + ".fx", "Technique" + id,
                                               {"texture_a_" + id + std::string(60, 'a') + ".dds",
                                                "texture_b_" + id + std::string(60, 'b') + ".dds"},
                                               s));
            }
            geom.levels.push_back(level(std::move(materials)));
        }
        desc.geoms.push_back(std::move(geom));
    }
    return desc;
}

// Spreads edits over the whole section without having to know where a piece ends. The index runs
// on across nodes and levels.
void editEveryFewHundred(MeshDesc& desc) {
    std::size_t index = 0;
    for (GeomDesc& geom : desc.geoms)
        for (LevelDesc& lod : geom.levels)
            for (MaterialDesc& m : lod.materials) {
                // The three strides differ, so the edits drift apart: shaders change at 0, 293,
                // 586 and so on, second textures at 1, 390, 779, techniques at 2, 403, 804. The
                // new textures are longer and the cleared techniques shorter, so later materials
                // are shifted by changing amounts.
                if (index % 293 == 0) m.shader = "edited_" + std::to_string(index) + ".fx";
                if (index % 389 == 1) m.textures[1] = "t" + std::to_string(index) + std::string(200, 'x') + ".dds";
                if (index % 401 == 2) m.technique.clear();
                ++index;
            }
    // None of the strides is sure to hit the last material, so it is edited by itself. It shows
    // that the end of the last piece is written too.
    desc.geoms.back().levels.back().materials.back().technique = "the last technique";
}

// Whether the edit should show in the file. The test checks this before it runs the command,
// against the builder's bytes.
enum class FileChange { Rewritten, SameBytes };

struct EditCase {
    const char* name;
    MeshKind kind;
    std::uint32_t version;
    MeshDesc (*mesh)(MeshKind, std::uint32_t);
    void (*edit)(MeshDesc&);
    const char* text = nullptr;  // applied; when null, the edited mesh's materials as a user types them
    FileChange change = FileChange::Rewritten;
};

class ApplyEditedMesh : public ::testing::TestWithParam<EditCase> {};

// The builder is the measure: the mesh rewritten by the command must equal, byte for byte, the
// mesh built directly from the edited description. That covers the parts the edit did not touch as
// well as those it did.
TEST_P(ApplyEditedMesh, GivesTheBuilderBytesOfTheEditedMesh) {
    const EditCase& c = GetParam();
    const MeshDesc desc = c.mesh(c.kind, c.version);
    MeshDesc edited = desc;
    c.edit(edited);
    const Bytes expected = testing::buildMesh(edited).bytes;
    Scene scene(desc, c.text != nullptr ? std::string(c.text) : textOf(testing::expectedMaterials(edited)));
    // Guards the case itself. If an edit had no effect on the built file, a command that wrote
    // nothing would pass, so such a case has to say SameBytes openly.
    if (c.change == FileChange::Rewritten) {
        ASSERT_NE(expected, scene.original) << "the edit must change the file";
    } else {
        ASSERT_EQ(expected, scene.original);
    }

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, CommandResult::Done);
    EXPECT_EQ(run.output, expectedLoadOutput(c.version));
    EXPECT_EQ(readBytes(scene.mesh), expected);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ApplyEditedMesh,
    ::testing::Values(
        // Names that grow or shrink resize the file and keep its first part.
        EditCase{.name = "NamesStaticV4Grow",
                 .kind = MeshKind::StaticMesh,
                 .version = 4,
                 .mesh = namedMesh,
                 .edit = growNames},
        EditCase{.name = "NamesStaticV10Shrink",
                 .kind = MeshKind::StaticMesh,
                 .version = 10,
                 .mesh = namedMesh,
                 .edit = shrinkNames},
        EditCase{.name = "NamesStaticV11Grow",
                 .kind = MeshKind::StaticMesh,
                 .version = 11,
                 .mesh = namedMesh,
                 .edit = growNames},
        EditCase{.name = "NamesStaticV12Shrink",
                 .kind = MeshKind::StaticMesh,
                 .version = 12,
                 .mesh = namedMesh,
                 .edit = shrinkNames},
        EditCase{.name = "NamesBundledV6Grow",
                 .kind = MeshKind::BundledMesh,
                 .version = 6,
                 .mesh = namedMesh,
                 .edit = growNames},
        EditCase{.name = "NamesBundledV11Shrink",
                 .kind = MeshKind::BundledMesh,
                 .version = 11,
                 .mesh = namedMesh,
                 .edit = shrinkNames},
        EditCase{.name = "NamesSkinnedV4Shrink",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 4,
                 .mesh = namedMesh,
                 .edit = shrinkNames},
        EditCase{.name = "NamesSkinnedV10Grow",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 10,
                 .mesh = namedMesh,
                 .edit = growNames},
        EditCase{.name = "NamesSkinnedV12Grow",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 12,
                 .mesh = namedMesh,
                 .edit = growNames},
        // Types are written, except into SkinnedMesh files.
        EditCase{.name = "TypesStaticV10",
                 .kind = MeshKind::StaticMesh,
                 .version = 10,
                 .mesh = typedMesh,
                 .edit = retypeAsTheText,
                 .text = typesText},
        EditCase{.name = "TypesStaticV11",
                 .kind = MeshKind::StaticMesh,
                 .version = 11,
                 .mesh = typedMesh,
                 .edit = retypeAsTheText,
                 .text = typesText},
        EditCase{.name = "TypesBundledV4",
                 .kind = MeshKind::BundledMesh,
                 .version = 4,
                 .mesh = typedMesh,
                 .edit = retypeAsTheText,
                 .text = typesText},
        EditCase{.name = "TypesBundledV12",
                 .kind = MeshKind::BundledMesh,
                 .version = 12,
                 .mesh = typedMesh,
                 .edit = retypeAsTheText,
                 .text = typesText},
        EditCase{.name = "TypesSkinnedV6",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 6,
                 .mesh = typedMesh,
                 .edit = retypeAsTheText,
                 .text = typesText,
                 .change = FileChange::SameBytes},
        EditCase{.name = "TypesSkinnedV11",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 11,
                 .mesh = typedMesh,
                 .edit = retypeAsTheText,
                 .text = typesText,
                 .change = FileChange::SameBytes},
        // Trailer words come back unchanged; extra ones exist only in StaticMesh of version 11 and later.
        EditCase{.name = "TrailerWordsStaticV10",
                 .kind = MeshKind::StaticMesh,
                 .version = 10,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsStaticV11",
                 .kind = MeshKind::StaticMesh,
                 .version = 11,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsStaticV12",
                 .kind = MeshKind::StaticMesh,
                 .version = 12,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsStaticV4",
                 .kind = MeshKind::StaticMesh,
                 .version = 4,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsBundledV11",
                 .kind = MeshKind::BundledMesh,
                 .version = 11,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsBundledV12",
                 .kind = MeshKind::BundledMesh,
                 .version = 12,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsSkinnedV11",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 11,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        EditCase{.name = "TrailerWordsSkinnedV12",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 12,
                 .mesh = twoMaterialMesh,
                 .edit = renameBoth},
        // A section written in several pieces.
        EditCase{.name = "ManyMaterialsStaticV11",
                 .kind = MeshKind::StaticMesh,
                 .version = 11,
                 .mesh = manyMaterialMesh,
                 .edit = editEveryFewHundred},
        EditCase{.name = "ManyMaterialsSkinnedV10",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 10,
                 .mesh = manyMaterialMesh,
                 .edit = editEveryFewHundred},
        // Bytes after the material section follow the new one.
        EditCase{.name = "TrailingBytesStaticV11",
                 .kind = MeshKind::StaticMesh,
                 .version = 11,
                 .mesh = meshWithTrailingBytes,
                 .edit = renameBeforeTheTrailingBytes},
        EditCase{.name = "TrailingBytesBundledV10",
                 .kind = MeshKind::BundledMesh,
                 .version = 10,
                 .mesh = meshWithTrailingBytes,
                 .edit = renameBeforeTheTrailingBytes},
        EditCase{.name = "TrailingBytesSkinnedV4",
                 .kind = MeshKind::SkinnedMesh,
                 .version = 4,
                 .mesh = meshWithTrailingBytes,
                 .edit = renameBeforeTheTrailingBytes}),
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

// With no level there is no material to merge, but the command still has to succeed, print nothing
// and keep the trailing bytes. Version 10 is one that loads without a warning, so the output can
// be compared with an empty string.
TEST_P(ApplyNoLevels, RewriteToTheSameBytes) {
    const EmptyCase& c = GetParam();
    MeshDesc desc;
    desc.kind = c.kind;
    desc.version = 10;
    // New nodes are default ones without levels. The number has to match the "geom" lines in the
    // case's text, or the run would end with geomError.
    desc.geoms.resize(c.geoms);
    desc.trailingBytes = c.trailing;
    Scene scene(desc, c.text);

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, CommandResult::Done);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readBytes(scene.mesh), scene.original);
    EXPECT_EQ(scene.dir.entries(), scene.untouchedEntries());
}

// A header comment, a line of unknown words and a blank line all read as a text with no nodes.
// None of these texts is wholly empty, because an empty file counts as one that could not be
// opened, as the case EmptyText shows.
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

// A successful run prints no message of its own. Each case also renames one shader, so the byte
// comparison shows that the mesh was really rewritten in spite of the warnings.
TEST_P(ApplySuccessOutput, HoldsOnlyLoadAndTextureWarnings) {
    const OutputCase& c = GetParam();
    MeshDesc desc = namedMesh(MeshKind::StaticMesh, c.version);
    // Set before edited is copied from desc, so that the mesh on disk and the expected one share
    // it.
    desc.primitiveType = c.primitiveType;
    MeshDesc edited = desc;
    edited.geoms[0].levels[1].materials[0].shader = "edited.fx";
    MaterialSet set = testing::expectedMaterials(edited);
    // Added to the text's set and not to edited: the mesh has room for one texture there, so the
    // surplus name causes the warning but must not reach the file.
    if (c.textureDifference) set[1][0][0].textures.emplace_back("one too many.dds");
    Scene scene(desc, textOf(set));

    const Outcome run = runApply(scene.mesh, scene.text);

    EXPECT_EQ(run.result, CommandResult::Done);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(readBytes(scene.mesh), testing::buildMesh(edited).bytes);
}

// Load messages come first, the version before the primitive type, and the merge's texture warning
// follows. The unsupported primitive types 5 and 6 print a line that begins with ERROR, yet the
// command goes on and reports success.
INSTANTIATE_TEST_SUITE_P(
    Meshes, ApplySuccessOutput,
    ::testing::Values(
        OutputCase{.name = "CleanVersion6", .version = 6, .primitiveType = 4, .textureDifference = false, .output = ""},
        OutputCase{
            .name = "CleanVersion11", .version = 11, .primitiveType = 4, .textureDifference = false, .output = ""},
        OutputCase{.name = "TextureWarningOnly",
                   .version = 10,
                   .primitiveType = 4,
                   .textureDifference = true,
                   .output = textureWarning},
        OutputCase{.name = "Version12AndTextureWarning",
                   .version = 12,
                   .primitiveType = 4,
                   .textureDifference = true,
                   .output = versionWarning + textureWarning},
        OutputCase{.name = "TriangleStrip",
                   .version = 11,
                   .primitiveType = 5,
                   .textureDifference = false,
                   .output = "ERROR! unsupported primitve type[5]: TRIANGLESTRIP\n"},
        OutputCase{.name = "Version5TriangleFanAndTextureWarning",
                   .version = 5,
                   .primitiveType = 6,
                   .textureDifference = true,
                   .output = versionWarning + "ERROR! unsupported primitve type[6]: TRIANGLEFAN\n" + textureWarning}),
    testing::CaseName());

// ------------------------------------------------- files that do not serve

enum class Presence { Missing, Empty, Valid, Truncated };

// Puts a file at path in the wanted state. Missing writes nothing, so the path must not exist
// beforehand. Truncated keeps the first 60 bytes and needs valid to hold at least that many.
void make(const std::string& path, Presence presence, const Bytes& valid) {
    switch (presence) {
    case Presence::Missing: break;
    case Presence::Empty: testing::writeText(path, ""); break;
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

// Both files are derived from the same mesh, so a Valid text always fits a Valid mesh and the run
// can fail for no other reason than the file the case spoils.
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
    // Taken after both files are made and before the run, since the cases differ in which files
    // exist.
    const std::vector<std::string> entries = dir.entries();
    const Bytes meshBefore = readBytes(mesh);

    const Outcome run = runApply(mesh, text);

    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.result, CommandResult::Failed);
    EXPECT_EQ(dir.entries(), entries);
    // A missing mesh has no bytes to compare. That the command did not create one is already shown
    // by the list of entries.
    if (c.mesh != Presence::Missing) {
        EXPECT_EQ(readBytes(mesh), meshBefore);
    }
}

// Each output has two lines: why the file could not be used, then which step gave up. The last
// line tells a bad text from a bad mesh. For the truncated mesh the numbers follow from its 60
// bytes: at offset 37 there are 60 - 37 = 23 left, one fewer than the 24 needed.
INSTANTIATE_TEST_SUITE_P(
    Files, ApplyUnusableFile,
    ::testing::Values(
        // The text is read first; the mesh is not even looked at without it.
        UnusableCase{"MissingText", Presence::Missing, Presence::Valid, openFailed + textUnreadable},
        UnusableCase{"MissingTextAndMesh", Presence::Missing, Presence::Missing, openFailed + textUnreadable},
        UnusableCase{"EmptyText", Presence::Empty, Presence::Valid, openFailed + textUnreadable},
        UnusableCase{"MissingMesh", Presence::Valid, Presence::Missing, openFailed + updateFailed},
        UnusableCase{"EmptyMesh", Presence::Valid, Presence::Empty, openFailed + updateFailed},
        UnusableCase{
            "TruncatedMesh", Presence::Valid, Presence::Truncated,
            "ERROR! Corrupt mesh file: vertexAttributes at offset 37 needs 24 bytes but 23 remain\n" + updateFailed}),
    testing::CaseName());

}  // namespace
}  // namespace morv
