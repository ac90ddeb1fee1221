// "-checkMaterial" as a script meets it, through the built tool: it lists
// exactly what an apply would change, changes and creates no file, ends with
// 0 or 1, and reports a text that does not fit exactly as the apply does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "materialtext/material_text_reader.h"
#include "platform/file_buffer.h"
#include "tests/support/case_name.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_set_text.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::MeshDesc;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

// Every file of a folder with its bytes and time of last change.
struct FileState {
    std::vector<std::uint8_t> bytes;
    // Catches a file that was rewritten with the same bytes, which a comparison of contents alone
    // would miss.
    fs::file_time_type changed;
    bool operator==(const FileState&) const = default;
};

// The directory is walked in no fixed order; the map sorts by name, so two snapshots of an
// unchanged folder compare equal. A file added, removed or renamed shows as a different key.
// Subfolders are not descended into.
std::map<std::string, FileState> folderState(const TempDir& dir) {
    std::map<std::string, FileState> state;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        state[entry.path().filename().string()] = {testing::readBytes(entry.path().string()),
                                                   fs::last_write_time(entry.path())};
    return state;
}

// The buffer is gone on return, so the set must not refer to its bytes.
MaterialSet parseFile(const std::string& path) {
    FileBuffer text;
    const std::vector<std::uint8_t> bytes = testing::readBytes(path);
    testing::fillBuffer(text, bytes.data(), bytes.size());
    return testing::parseMaterialSet(text);
}

// Material text in the export's layout, for a set edited in code.
std::string textOf(const std::string& meshName, const MaterialSet& set) {
    std::string text = "// FILE: " + meshName + "\n//\n\n";
    // Numbers count from 0, and the lod numbers start again under each geom: geom0, lod0, lod1,
    // geom1, lod0. A geom without levels still gets its own line, which is how the case with one
    // geom node too many reaches the tool.
    for (std::size_t g = 0; g < set.size(); ++g) {
        text += "geom" + std::to_string(g) + "\n";
        for (std::size_t l = 0; l < set[g].size(); ++l) {
            text += " lod" + std::to_string(l) + "\n\n";
            for (const Material& m : set[g][l]) {
                // Names are written raw, without quoting or escaping, so quotes, backslashes and
                // trailing blanks reach the tool just as the edit set them.
                text += "  Shader: " + m.shader + "\n  Technique: " + m.technique +
                        "\n  Type: " + std::to_string(m.type) + "\n";
                for (const std::string& t : m.textures) text += "   Texture: " + t + "\n";
                text += "\n";
            }
        }
    }
    return text;
}

std::string quotedAsListed(const std::string& name) {
    std::string out = "\"";
    for (const char c : name) {
        // Escaping both characters keeps the closing quote unambiguous: the name a\"b is listed as
        // "a\\\"b". A trailing blank needs no escape, as it shows before the closing quote.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The change lines that tell two exports apart, as -checkMaterial lists them.
std::string differences(const MaterialSet& before, const MaterialSet& after) {
    std::string lines;
    std::size_t count = 0;
    // The loops take their bounds from before and index after at the same places, so after needs
    // at least as many geoms, levels, materials and textures. Two exports of one mesh, taken
    // before and after an apply, meet this, because an apply changes values and not the structure.
    for (std::size_t g = 0; g < before.size(); ++g) {
        for (std::size_t l = 0; l < before[g].size(); ++l) {
            for (std::size_t m = 0; m < before[g][l].size(); ++m) {
                const Material& b = before[g][l][m];
                const Material& a = after[g][l][m];
                const std::string place =
                    "change geom " + std::to_string(g) + " lod " + std::to_string(l) + " material " + std::to_string(m);
                // Equal names add neither a line nor to the count, so the summary always agrees
                // with the lines above it.
                const auto name = [&](const std::string& field, const std::string& from, const std::string& to) {
                    if (from == to) return;
                    lines += place + " " + field + ": " + quotedAsListed(from) + " -> " + quotedAsListed(to) + "\n";
                    ++count;
                };
                // The order of shader, technique, type and then textures matters, because the
                // result is compared with the tool's output as one string.
                name("shader", b.shader, a.shader);
                name("technique", b.technique, a.technique);
                if (b.type != a.type) {
                    lines += place + " type: " + std::to_string(b.type) + " -> " + std::to_string(a.type) + "\n";
                    ++count;
                }
                for (std::size_t t = 0; t < b.textures.size(); ++t)
                    name("texture " + std::to_string(t), b.textures[t], a.textures[t]);
            }
        }
    }
    // Only exactly one takes the singular: "0 changes", "1 change", "2 changes".
    return lines + "summary: " + std::to_string(count) + (count == 1 ? " change" : " changes") + ", nothing written\n";
}

// The leading blank and the line break belong to the expected text, since the outputs are compared
// whole.
const std::string textureWarning = " WARNING! Different number of TEXTURES in new material file!\n";

struct EditCase {
    const char* name;
    MeshKind kind;
    // Works on the set read back from a real export, indexed by geom, level and material, and may
    // only touch places the crate example has.
    std::function<void(MaterialSet&)> edit;
    std::string warnings;  // what the apply, and so the check, prints before the list
};

class CheckMaterialEdits : public ::testing::TestWithParam<EditCase> {};

// The expected list is not written by hand. It is worked out from an export before and an export
// after a real apply of the same text to an equal mesh, so an edit that the apply ignores must be
// absent from the check's list too.
TEST_P(CheckMaterialEdits, ListWhatApplyThenExportShowsAndWriteNothing) {
    const EditCase& c = GetParam();
    MeshDesc desc = testing::crateExample();
    desc.kind = c.kind;
    const std::string meshName = std::string("crate") + testing::extensionOf(c.kind);
    TempDir dir;
    const std::string mesh = dir.file(meshName);
    testing::writeBytes(mesh, testing::buildMesh(desc).bytes);
    // -getMaterial and -applyMaterial end with 255 on success, where -checkMaterial ends with 0.
    // The rest of the test builds on this export, so a failure stops it here.
    ASSERT_EQ(runTool({"-getMaterial", mesh, dir.file("before.txt")}).exitCode, 255);
    MaterialSet edited = parseFile(dir.file("before.txt"));
    c.edit(edited);
    testing::writeText(dir.file("edited.txt"), textOf(meshName, edited));

    // Taken only after the mesh, the export and the edited text are all in place; a write by the
    // test after this point would look like one by the tool.
    const auto untouched = folderState(dir);
    // Run inside the folder with bare file names, so that messages naming a file read the same as
    // those of the apply, which runs in another folder.
    const ToolRun check = runTool({"-checkMaterial", meshName, "edited.txt"}, {}, dir.path().string());
    EXPECT_EQ(folderState(dir), untouched);

    // What the apply really changes, as two exports show it.
    TempDir applied;
    // The apply gets its own folder and a freshly built mesh, because it rewrites the mesh it is
    // given.
    testing::writeBytes(applied.file(meshName), testing::buildMesh(desc).bytes);
    testing::writeText(applied.file("edited.txt"), textOf(meshName, edited));
    const ToolRun apply = runTool({"-applyMaterial", meshName, "edited.txt"}, {}, applied.path().string());
    ASSERT_EQ(apply.exitCode, 255) << apply.output;
    ASSERT_EQ(runTool({"-getMaterial", applied.file(meshName), applied.file("after.txt")}).exitCode, 255);

    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(apply.output, c.warnings);
    // The warnings come first and the list follows, in a single stream of output.
    EXPECT_EQ(check.output,
              c.warnings + differences(parseFile(dir.file("before.txt")), parseFile(applied.file("after.txt"))));
    EXPECT_EQ(check.errors, apply.errors);
}

// Gives one line, change geom 0 lod 0 material 0 texture 1: "crate/wood_n.tga" ->
// "crate/oak_n.tga", and the summary "1 change".
void renameTexture(MaterialSet& s) { s[0][0][0].textures[1] = "crate/oak_n.tga"; }

INSTANTIATE_TEST_SUITE_P(
    Edits, CheckMaterialEdits,
    ::testing::Values(
        EditCase{"Nothing", MeshKind::StaticMesh, [](MaterialSet&) {}, ""},
        EditCase{"Shader", MeshKind::StaticMesh, [](MaterialSet& s) { s[0][1][0].shader = "bark.fx"; }, ""},
        EditCase{"Technique", MeshKind::BundledMesh, [](MaterialSet& s) { s[1][0][0].technique = "Soft"; }, ""},
        EditCase{"Type", MeshKind::StaticMesh, [](MaterialSet& s) { s[0][0][1].type = -7; }, ""},
        EditCase{"TypeOfABundledMesh", MeshKind::BundledMesh, [](MaterialSet& s) { s[1][0][0].type = 12; }, ""},
        EditCase{"TypeOfASkinnedMeshChangesNothing", MeshKind::SkinnedMesh, [](MaterialSet& s) { s[0][0][0].type = 5; },
                 ""},
        EditCase{"SecondTexture", MeshKind::StaticMesh, renameTexture, ""},
        EditCase{"EveryNodeAndLevel", MeshKind::SkinnedMesh,
                 [](MaterialSet& s) {
                     s[0][0][1].technique = "Frosted";
                     s[0][1][0].textures[0] = "crate/wood_far.tga";
                     s[1][0][0].shader = "shadow2.fx";
                     // Edited last but listed first, since the list follows the order of the mesh.
                     // Two names fill this material's two textures, so no warning about their
                     // number is expected.
                     s[0][0][0].textures = {"a.tga", "b.tga"};
                 },
                 ""},
        EditCase{"EmptyAndLongerNames", MeshKind::StaticMesh,
                 [](MaterialSet& s) {
                     // The text then holds the Technique label with nothing after it.
                     s[0][0][0].technique = "";
                     s[0][0][1].shader = std::string(600, 'x');
                 },
                 ""},
        EditCase{"QuoteBackslashAndTrailingBlank", MeshKind::StaticMesh,
                 [](MaterialSet& s) { s[0][0][1].textures[0] = "crate\\\"glass\" "; }, ""},
        EditCase{"ExtraTextureIsNotListed", MeshKind::StaticMesh,
                 [](MaterialSet& s) {
                     // The mesh has fewer textures here than the text names. differences walks the
                     // textures of the earlier export, so the surplus name cannot appear in the
                     // expected list and only the warning tells of it.
                     s[0][0][1].textures = {"crate/ice.tga", "crate/extra.tga"};
                 },
                 textureWarning},
        EditCase{"MissingTextureKeepsTheMeshName", MeshKind::StaticMesh,
                 [](MaterialSet& s) { s[0][0][0].textures = {"crate/oak_c.tga"}; }, textureWarning}),
    testing::CaseName());

// The format the README shows, spelt out once.
TEST(CheckMaterial, ListsInTheDocumentedFormat) {
    TempDir dir;
    testing::writeBytes(dir.file("crate.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    // The set comes from the description of the mesh and not from an export, so this test relies
    // on neither -getMaterial nor -applyMaterial.
    MaterialSet set = testing::expectedMaterials(testing::crateExample());
    set[0][0][0].textures[1] = "crate/oak_n.tga";
    set[0][0][1].type = 3;
    testing::writeText(dir.file("crate.txt"), textOf("crate.staticMesh", set));
    const ToolRun run = runTool({"-checkMaterial", "crate.staticMesh", "crate.txt"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              "change geom 0 lod 0 material 0 texture 1: \"crate/wood_n.tga\" -> \"crate/oak_n.tga\"\n"
              "change geom 0 lod 0 material 1 type: 2 -> 3\n"
              "summary: 2 changes, nothing written\n");
    EXPECT_EQ(run.errors, "");
}

// ---------------------------------------------------------------------------
// A text that does not fit, or a file that cannot be read: the apply's own
// messages, and 1 in place of 254.

struct MisfitCase {
    const char* name;
    // Receives a folder that already holds a matching mesh and text, and has to spoil one of them.
    std::function<void(const TempDir&)> spoil;  // changes the fitting text or mesh
};

class CheckMaterialMisfits : public ::testing::TestWithParam<MisfitCase> {};

// Called twice for each case, once per folder, so spoil must do the same thing both times or the
// two runs could not be compared.
void prepare(const TempDir& dir, const MisfitCase& c) {
    testing::writeBytes(dir.file("crate.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    testing::writeText(dir.file("crate.txt"),
                       textOf("crate.staticMesh", testing::expectedMaterials(testing::crateExample())));
    c.spoil(dir);
}

TEST_P(CheckMaterialMisfits, AreReportedAsApplyReportsThemAndEndWith1) {
    TempDir checked;
    TempDir applied;
    prepare(checked, GetParam());
    prepare(applied, GetParam());
    // Taken after the spoiling, so a file that was removed must still be missing once the check
    // has run.
    const auto untouched = folderState(checked);
    const ToolRun check = runTool({"-checkMaterial", "crate.staticMesh", "crate.txt"}, {}, checked.path().string());
    const ToolRun apply = runTool({"-applyMaterial", "crate.staticMesh", "crate.txt"}, {}, applied.path().string());
    EXPECT_EQ(apply.exitCode, 254);
    EXPECT_EQ(check.exitCode, 1);
    // Without this, two runs that both stayed silent would pass the comparison below.
    EXPECT_NE(apply.output, "");
    EXPECT_EQ(check.output, apply.output);
    EXPECT_EQ(check.errors, apply.errors);
    EXPECT_EQ(folderState(checked), untouched);
}

// Starts again from the matching set and overwrites the text that prepare wrote, so the edit is
// the only difference from a text that fits.
void editText(const TempDir& dir, const std::function<void(MaterialSet&)>& edit) {
    MaterialSet set = testing::expectedMaterials(testing::crateExample());
    edit(set);
    testing::writeText(dir.file("crate.txt"), textOf("crate.staticMesh", set));
}

INSTANTIATE_TEST_SUITE_P(
    Misfits, CheckMaterialMisfits,
    ::testing::Values(
        MisfitCase{"GeomNodeTooMany", [](const TempDir& d) { editText(d, [](MaterialSet& s) { s.emplace_back(); }); }},
        MisfitCase{"LevelTooFew", [](const TempDir& d) { editText(d, [](MaterialSet& s) { s[0].pop_back(); }); }},
        MisfitCase{"MaterialTooManyAfterATextureWarning",
                   [](const TempDir& d) {
                       // The missing texture in the first geom only draws a warning; the surplus
                       // material in the second geom then fails the run. The check has to print
                       // the warning and the error just as the apply does, although it ends
                       // without a list.
                       editText(d, [](MaterialSet& s) {
                           s[0][0][0].textures.pop_back();
                           s[1][0].push_back(s[1][0][0]);
                       });
                   }},
        MisfitCase{"MissingText", [](const TempDir& d) { fs::remove(d.file("crate.txt")); }},
        MisfitCase{"EmptyText", [](const TempDir& d) { testing::writeText(d.file("crate.txt"), ""); }},
        MisfitCase{"MissingMesh", [](const TempDir& d) { fs::remove(d.file("crate.staticMesh")); }},
        MisfitCase{"CutMesh",
                   [](const TempDir& d) {
                       std::vector<std::uint8_t> bytes = testing::readBytes(d.file("crate.staticMesh"));
                       // The size is unsigned, so the mesh must be at least 30 bytes long for this
                       // to shorten it.
                       bytes.resize(bytes.size() - 30);
                       testing::writeBytes(d.file("crate.staticMesh"), bytes);
                   }}),
    testing::CaseName());

TEST(CheckMaterial, WithoutBothPathsPrintsTheUsageAndEndsWith2) {
    TempDir dir;
    testing::writeBytes(dir.file("crate.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    // A run without arguments supplies the expected usage text, so the test need not change when
    // the wording does.
    const ToolRun usage = runTool({});
    // One call without any path and one with the mesh only, the second also in another letter
    // case.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-checkMaterial"}, std::vector<std::string>{"-CheckMaterial", "crate.staticMesh"}}) {
        const ToolRun run = runTool(args, {}, dir.path().string());
        // The number of arguments, 1 or 2, tells in a failure message which of the two calls went
        // wrong.
        EXPECT_EQ(run.exitCode, 2) << args.size();
        EXPECT_EQ(run.output, usage.output);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"crate.staticMesh"});
}

TEST(CheckMaterial, OptionInAnyLetterCaseRuns) {
    TempDir dir;
    testing::writeBytes(dir.file("crate.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    testing::writeText(dir.file("crate.txt"),
                       textOf("crate.staticMesh", testing::expectedMaterials(testing::crateExample())));
    const ToolRun run = runTool({"-CHECKmaterial", "crate.staticMesh", "crate.txt"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0);
    // A text that matches the mesh still gets its summary line and ends with 0: finding nothing to
    // change is not a failure.
    EXPECT_EQ(run.output, "summary: 0 changes, nothing written\n");
}

}  // namespace
}  // namespace morv
