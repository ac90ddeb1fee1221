// Every line of a text that the reader passes over or reads as best it can,
// through the built tool: without --strict the text applies as it always
// did and the line gets its detail on standard error; with --strict
// (-checkMaterial, -applyMaterial, -applyMaterials and its dry run) the mesh
// fails with the same line told, and keeps its bytes and its file.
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

const std::string textureWarning = " WARNING! Different number of TEXTURES in new material file!\n";
const std::string textRefused = "ERROR! unable to readMaterialText\n";
const std::string meshRefused = "ERROR! Unable to update mesh file!\n";
const std::string strictEnd = "; the text is refused (--strict)";
// How a batch over "." names what it finds there: with the system's separator.
const std::string found = std::string(".") + static_cast<char>(fs::path::preferred_separator);

// One node, one level: a.fx (type 1, two textures), b.fx (type 2, one).
// Its export, as m.staticMesh, has these lines:
//   4 geom0, 5 lod0, 7 Shader: a.fx, 8 Technique: A, 9 Type: 1,
//   10-11 its Texture lines, 13 Shader: b.fx, 14 Technique: B, 15 Type: 2,
//   16 its Texture line.
testing::MeshDesc twoMaterials() {
    testing::MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    desc.version = 11;
    testing::LevelDesc level;
    level.materials = {testing::materialOf(1, "a.fx", "A", {"a0.dds", "a1.dds"}),
                       testing::materialOf(2, "b.fx", "B", {"b0.dds"})};
    desc.geoms = {testing::GeomDesc{{level}}};
    return desc;
}

struct Edit {
    std::string from;  // replaced at its first place in the text
    std::string to;
};

// A detail of the text: what is wrong on a line, and what the lenient
// reading makes of it.
struct Detail {
    std::string what;  // "line N: ..."
    std::string lenient;
};

struct LenientCase {
    const char* name;
    Edit edit;
    std::vector<Detail> lenient;      // every detail without --strict, in order
    std::size_t toldUnderStrict = 1;  // how many of them --strict tells before it stops
    bool textureCount = false;        // a texture count: the mesh refuses it, not the reader
};

std::string detailsOf(const LenientCase& c, const std::string& textPath, bool strict) {
    std::string out;
    const std::size_t count = strict ? c.toldUnderStrict : c.lenient.size();
    for (std::size_t i = 0; i < count; ++i)
        out += "morvMaterials: " + textPath + ": " + c.lenient[i].what +
               (strict ? strictEnd : "; " + c.lenient[i].lenient) + "\n";
    return out;
}

struct MeshState {
    std::vector<std::uint8_t> bytes;
    fs::file_time_type written;
    std::vector<std::string> entries;
};

class LenientLines : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientLines, FailTheMeshUnderStrictAndAreToldWithoutIt) {
    const LenientCase& c = GetParam();
    TempDir dir;
    const std::string mesh = dir.file("m.staticMesh");
    testing::writeBytes(mesh, testing::buildMesh(twoMaterials()).bytes);
    ASSERT_EQ(runTool({"-getMaterial", "m.staticMesh", "m.staticMesh.txt"}, {}, dir.path().string()).exitCode, 255);
    std::string text;  // with LF ends (the export writes CR LF on Windows), which the reader takes alike
    for (const char ch : testing::readText(dir.file("m.staticMesh.txt")))
        if (ch != '\r') text += ch;
    // A change every lenient apply makes, so that it is seen to apply.
    text.replace(text.find("Shader: b.fx"), 12, "Shader: z.fx");
    const std::size_t at = text.find(c.edit.from);
    ASSERT_NE(at, std::string::npos) << c.edit.from;
    text.replace(at, c.edit.from.size(), c.edit.to);
    testing::writeText(dir.file("m.staticMesh.txt"), text);
    // A second link to the mesh: a mesh replaced by another file no longer
    // shares it, and one rewritten in place has a new time.
    fs::create_hard_link(mesh, dir.file("link.staticMesh.keep"));
    const MeshState before{testing::readBytes(mesh), fs::last_write_time(mesh), dir.entries()};
    const auto expectUntouched = [&](const char* run) {
        EXPECT_EQ(testing::readBytes(mesh), before.bytes) << run;
        EXPECT_TRUE(fs::equivalent(mesh, dir.file("link.staticMesh.keep"))) << run;
        EXPECT_EQ(fs::last_write_time(mesh), before.written) << run;
        EXPECT_EQ(dir.entries(), before.entries) << run;
    };
    const auto tool = [&](std::vector<std::string> args) { return runTool(args, {}, dir.path().string()); };
    const std::string refusal = c.textureCount ? textureWarning + meshRefused : textRefused;
    const std::string single = detailsOf(c, "m.staticMesh.txt", true);
    const std::string batch = detailsOf(c, found + "m.staticMesh.txt", true);

    const ToolRun check = tool({"-checkMaterial", "--strict", "m.staticMesh", "m.staticMesh.txt"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.output, refusal);
    EXPECT_EQ(check.errors, single);
    const ToolRun checkAfter = tool({"-checkMaterial", "m.staticMesh", "m.staticMesh.txt", "--strict"});
    EXPECT_EQ(checkAfter.exitCode, 1);
    EXPECT_EQ(checkAfter.errors, single);

    const ToolRun apply = tool({"-applyMaterial", "--strict", "m.staticMesh", "m.staticMesh.txt"});
    EXPECT_EQ(apply.exitCode, 254);
    EXPECT_EQ(apply.output, refusal);
    EXPECT_EQ(apply.errors, single);
    expectUntouched("-applyMaterial --strict");

    for (const bool dryRun : {true, false}) {
        std::vector<std::string> args{"-applyMaterials", "--strict", "-j", "2", "."};
        if (dryRun) args.insert(args.begin() + 1, "-n");
        const ToolRun run = tool(args);
        EXPECT_EQ(run.exitCode, 1) << dryRun;
        EXPECT_EQ(run.output.rfind("[failed] " + found + "m.staticMesh\n" + refusal, 0), 0u) << run.output;
        EXPECT_EQ(run.errors, batch) << dryRun;
        expectUntouched(dryRun ? "-applyMaterials -n --strict" : "-applyMaterials --strict");
    }

    // Without --strict: fits, applies, and tells every line.
    const ToolRun lenientCheck = tool({"-checkMaterial", "m.staticMesh", "m.staticMesh.txt"});
    EXPECT_EQ(lenientCheck.exitCode, 0);
    EXPECT_EQ(lenientCheck.errors, detailsOf(c, "m.staticMesh.txt", false));
    const ToolRun lenient = tool({"-applyMaterials", "-j", "2", "."});
    EXPECT_EQ(lenient.exitCode, 0) << lenient.output;
    EXPECT_EQ(lenient.output.rfind(
                  "[done] " + found + "m.staticMesh\n" + std::string(c.textureCount ? textureWarning : ""), 0),
              0u)
        << lenient.output;
    EXPECT_EQ(lenient.errors, detailsOf(c, found + "m.staticMesh.txt", false));
    EXPECT_NE(testing::readBytes(mesh), before.bytes);
    const ToolRun exported = tool({"-getMaterial", "m.staticMesh", "-"});
    EXPECT_NE(exported.output.find("  Shader: z.fx\n"), std::string::npos) << exported.output;
}

const Detail textureCountOfA{"line 7: geometry node 0, level 0, material 0 has 1 texture in the text, 2 in the mesh",
                             "the mesh keeps 2"};
const std::string passedOver = "the line is passed over";

INSTANTIATE_TEST_SUITE_P(
    Cases, LenientLines,
    ::testing::Values(
        LenientCase{"MisspeltKeyword",
                    {"   Texture: a1.dds\n", "   Textures: a1.dds\n"},
                    {{"line 11: \"Textures:\" is not the keyword \"Texture:\"", passedOver}, textureCountOfA}},
        LenientCase{"KeywordWithoutItsColon",
                    {"  Type: 1\n", "  Type 1\n"},
                    {{"line 9: \"Type\" lacks the colon of \"Type:\"", passedOver}}},
        LenientCase{"BlankBeforeTheColon",
                    {"  Technique: A\n", "  Technique : A\n"},
                    {{"line 8: \"Technique :\" has a blank before the colon of \"Technique:\"", passedOver}}},
        LenientCase{"LineOfNoKeyword",
                    {"  Type: 1\n", "  Type: 1\nColour: red\n"},
                    {{"line 10: \"Colour:\" begins no line of a material text", passedOver}}},
        LenientCase{"TypeInWords",
                    {"  Type: 1\n", "  Type: one\n"},
                    {{"line 9: the type \"one\" is not a number", "0 is used"}}},
        LenientCase{"TypeNotAWholeNumber",
                    {"  Type: 1\n", "  Type: 1.5\n"},
                    {{"line 9: the type \"1.5\" is not a whole number", "1 is used"}}},
        LenientCase{"TypeBeyond32Bits",
                    {"  Type: 1\n", "  Type: 2147483648\n"},
                    {{"line 9: the type \"2147483648\" is beyond -2147483648 to 2147483647", "-2147483648 is used"}}},
        LenientCase{"SecondTypeLine",
                    {"  Type: 2\n", "  Type: 2\n  Type: 3\n"},
                    {{"line 16: a second \"Type:\" line for the material of line 13", "the last one is used"}}},
        LenientCase{"MaterialWithoutItsTechnique",
                    {"  Technique: B\n", ""},
                    {{"line 13: the material has no \"Technique:\" line", "its technique is empty"}}},
        LenientCase{"TextureOfNoMaterial",
                    {"geom0\n", "geom0\n   Texture: x.dds\n"},
                    {{"line 5: \"Texture:\" belongs to no material: no \"Shader:\" line taken before it", passedOver}}},
        LenientCase{"LevelBeforeAnyGeom",
                    {"geom0\n", " lod9\ngeom0\n"},
                    {{"line 4: \"lod\" comes before any \"geom\" line", passedOver}}},
        LenientCase{"GeomLineWithMoreThanItsNumber",
                    {"geom0\n", "geometry0\n"},
                    {{"line 4: \"geometry0\" is read as a \"geom\" line", "the rest of the line is not read"}}},
        LenientCase{"TextureLineBeyondTheMeshsCount",
                    {"   Texture: b0.dds\n", "   Texture: b0.dds\n   Texture: b1.dds\n"},
                    {{"line 13: geometry node 0, level 0, material 1 has 2 textures in the text, 1 in the mesh",
                      "the mesh keeps 1"}},
                    1,
                    true},
        LenientCase{"FewerTextureLinesThanTheMesh", {"   Texture: a1.dds\n", ""}, {textureCountOfA}, 1, true}),
    testing::CaseName());

}  // namespace
}  // namespace morv
