// The detail lines on standard error, byte for byte, from the built tool on
// real files: the system's reason for a file that cannot be read or
// written, counts that differ with the line where the node or level begins,
// texture counts, "Type:" values that are not numbers, lines that look like
// misspelt keywords, and a text exported from another mesh. Standard output
// keeps exactly the fixed messages it had before these lines existed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::GeomDesc;
using testing::LevelDesc;
using testing::materialOf;
using testing::MeshDesc;
using testing::runTool;
using testing::TempDir;

// Compared as exact bytes, so the line end here and the leading blank of the four messages below
// are part of the expectation. In the apply tables this line comes last and goes with exit code
// 254, after the warning or error that explains why the mesh was refused.
const std::string updateFailed = "ERROR! Unable to update mesh file!\n";
const std::string textureWarning = " WARNING! Different number of TEXTURES in new material file!\n";
const std::string geomError = " ERROR! Different number of GEOM nodes in new material file!\n";
const std::string lodError = " ERROR! Different number of LOD nodes in new material file!\n";
const std::string materialsError = " ERROR! Different number of MATERIALS in new material file!\n";

// Node 0: level 0 with two materials (two textures, one), level 1 with one
// (none); node 1: one level, one material with one texture.
MeshDesc smallMesh() {
    // The text in exportedText has to describe this mesh. The first argument of each materialOf()
    // comes back there as the "Type:" value (1 to 4), and the shader, technique and texture names
    // come back as they are. A change here needs the same change there, or UnchangedExportHasNone
    // no longer compares like with like.
    MeshDesc desc;
    desc.kind = MeshKind::StaticMesh;
    // Version 11 is one the loader reads without a message, so the output of the apply cases holds
    // only what the text caused.
    desc.version = 11;
    LevelDesc level0;
    // Two textures, then one: the first material can lose a line (2 in the mesh, 1 in the text)
    // and the second can gain one (1 in the mesh, 2 in the text). Shader, technique and texture
    // names differ across the mesh, so an edit can pick out a single line by its content.
    level0.materials = {materialOf(1, "a.fx", "A", {"a0.dds", "a1.dds"}), materialOf(2, "b.fx", "B", {"b0.dds"})};
    LevelDesc level1;
    level1.materials = {materialOf(3, "c.fx", "C", {})};
    LevelDesc only;
    only.materials = {materialOf(4, "d.fx", "D", {"d0.dds"})};
    // Node 0 has two levels and node 1 only one, so a wrong count can be tied to its node: an
    // extra level in node 0 is reported as 3 against 2.
    desc.geoms = {GeomDesc{{level0, level1}}, GeomDesc{{only}}};
    return desc;
}

// The export of smallMesh() as m.staticMesh, with its line numbers.
const char* const exportedText =
    "// FILE: m.staticMesh\n"  // 1
    "//\n"
    "\n"
    "geom0\n"  // 4
    " lod0\n"  // 5
    "\n"
    "  Shader: a.fx\n"  // 7
    "  Technique: A\n"
    "  Type: 1\n"
    "   Texture: a0.dds\n"  // 10
    "   Texture: a1.dds\n"  // 11
    "\n"
    "  Shader: b.fx\n"  // 13
    "  Technique: B\n"  // 14
    "  Type: 2\n"       // 15
    "   Texture: b0.dds\n"
    "\n"
    " lod1\n"  // 18
    "\n"
    "  Shader: c.fx\n"  // 20
    "  Technique: C\n"
    "  Type: 3\n"  // 22
    "\n"
    "geom1\n"  // 24
    " lod0\n"  // 25
    "\n"
    "  Shader: d.fx\n"  // 27
    "  Technique: D\n"
    "  Type: 4\n"
    "   Texture: d0.dds\n"
    "\n";

// ---------------------------------------------------------------------------
// The text edited, then applied.

struct Edit {
    // It must occur in the text, or the test stops before the tool is run. Text that stands in
    // several places needs more context: " lod0\n" stands under both nodes, so the case that
    // removes node 1 starts its match at "geom1\n".
    std::string from;  // replaced at its first place in the text
    std::string to;
};

// One edited text and what the tool must say about it. The edits change exportedText while the
// mesh stays the same, so an expected message follows from the edits alone.
struct ContentCase {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits and underscores, as gtest demands.
    const char* name;
    std::vector<Edit> edits;
    // 255 where the mesh accepts the text, even with warnings or passed-over lines; 254 where the
    // counts of nodes, levels or materials differ and the update is refused.
    int exitCode;
    // Texture warnings come before the count error that ends the run, so a case with both expects
    // textureWarning + materialsError + updateFailed.
    std::string output;
    std::string errors;
};

// Adds nothing to the gtest base; it only ties the table below to the test body.
class DetailsOfAnApply : public ::testing::TestWithParam<ContentCase> {};

// Edits the text, writes it beside a freshly built mesh in a folder of its own, applies it with
// the built tool and compares exit code and both streams whole. An extra or missing line on either
// stream fails the case, which is how the cases with empty strings prove silence.
TEST_P(DetailsOfAnApply, AreWrittenToStandardErrorByteForByte) {
    const ContentCase& c = GetParam();
    std::string text = exportedText;
    for (const Edit& edit : c.edits) {
        // A search that finds nothing would leave the case running on an unedited text, or make
        // replace() throw, so it ends the test and prints the text it looked for.
        const std::size_t at = text.find(edit.from);
        ASSERT_NE(at, std::string::npos) << edit.from;
        text.replace(at, edit.from.size(), edit.to);
    }
    TempDir dir;
    // The name has to match the "// FILE: m.staticMesh" line of the text. With another name the
    // tool adds a line about the text's origin, as ExportedFromAnotherMesh shows.
    testing::writeBytes(dir.file("m.staticMesh"), testing::buildMesh(smallMesh()).bytes);
    testing::writeText(dir.file("m.txt"), text);
    // Run inside the folder with bare file names, so the messages say "m.txt" and not a temporary
    // path that changes from run to run.
    const testing::ToolRun run = runTool({"-applyMaterial", "m.staticMesh", "m.txt"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DetailsOfAnApply,
    ::testing::Values(
        ContentCase{"UnchangedExportHasNone", {}, 255, "", ""},
        ContentCase{"OneTextureLineTooMany",
                    {{"   Texture: b0.dds\n", "   Texture: b0.dds\n   Texture: b1.dds\n"}},
                    255,
                    textureWarning,
                    "morvMaterials: m.txt: line 13: geometry node 0, level 0, material 1 has 2 textures in the text, 1 "
                    "in the mesh; the mesh keeps 1\n"},
        ContentCase{"OneTextureLineTooFew",
                    {{"   Texture: a1.dds\n", ""}},
                    255,
                    textureWarning,
                    "morvMaterials: m.txt: line 7: geometry node 0, level 0, material 0 has 1 texture in the text, 2 "
                    "in the mesh; the mesh keeps 2\n"},
        ContentCase{"GeomNodeTooMany",
                    {{"   Texture: d0.dds\n\n", "   Texture: d0.dds\n\ngeom2\n lod0\n"}},
                    254,
                    geomError + updateFailed,
                    "morvMaterials: m.txt: line 32: the text has 3 geometry nodes, the mesh has 2\n"},
        ContentCase{"GeomNodeTooFew",
                    {{"geom1\n lod0\n\n  Shader: d.fx\n  Technique: D\n  Type: 4\n   Texture: d0.dds\n", ""}},
                    254,
                    geomError + updateFailed,
                    "morvMaterials: m.txt: the text has 1 geometry node, the mesh has 2\n"},
        ContentCase{
            "LevelTooMany",
            {{"geom1\n", " lod2\ngeom1\n"}},
            254,
            lodError + updateFailed,
            "morvMaterials: m.txt: line 4: geometry node 0 has 3 levels of detail in the text, 2 in the mesh\n"},
        ContentCase{"MaterialMissing",
                    {{"  Shader: d.fx\n", ""}},
                    254,
                    materialsError + updateFailed,
                    // The lines of the material whose "Shader:" line went belong to none.
                    "morvMaterials: m.txt: line 27: \"Technique:\" belongs to no material: no \"Shader:\" line taken "
                    "before it; the line is passed over\n"
                    "morvMaterials: m.txt: line 28: \"Type:\" belongs to no material: no \"Shader:\" line taken before "
                    "it; the line is passed over\n"
                    "morvMaterials: m.txt: line 29: \"Texture:\" belongs to no material: no \"Shader:\" line taken "
                    "before it; the line is passed over\n"
                    "morvMaterials: m.txt: line 25: geometry node 1, level 0 has 0 materials in the text, 1 in the "
                    "mesh\n"},
        ContentCase{"TextureWarningsComeBeforeTheMismatch",
                    {{"   Texture: a1.dds\n", ""}, {"  Shader: d.fx\n", "  Shader: d.fx\n  Shader: e.fx\n"}},
                    254,
                    textureWarning + materialsError + updateFailed,
                    "morvMaterials: m.txt: line 26: the material has no \"Technique:\" line; its technique is empty\n"
                    "morvMaterials: m.txt: line 26: the material has no \"Type:\" line; type 0 is used\n"
                    "morvMaterials: m.txt: line 7: geometry node 0, level 0, material 0 has 1 texture in the text, 2 "
                    "in the mesh; the mesh keeps 2\n"
                    "morvMaterials: m.txt: line 24: geometry node 1, level 0 has 2 materials in the text, 1 in the "
                    "mesh\n"},
        ContentCase{"TypeInWords",
                    {{"  Type: 2\n", "  Type: two\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 15: the type \"two\" is not a number; 0 is used\n"},
        ContentCase{"TypeEmpty",
                    {{"  Type: 3\n", "  Type:\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 22: the type \"\" is not a number; 0 is used\n"},
        ContentCase{"TypeSignAlone",
                    {{"  Type: 3\n", "  Type: - 3\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 22: the type \"- 3\" is not a number; 0 is used\n"},
        ContentCase{"TypeDigitsThenLettersIsNotAWholeNumber",
                    {{"  Type: 3\n", "  Type: 3rd\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 22: the type \"3rd\" is not a whole number; 3 is used\n"},
        ContentCase{"TypeBeyond32Bits",
                    {{"  Type: 3\n", "  Type: 4294967299\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 22: the type \"4294967299\" is beyond -2147483648 to 2147483647; 3 "
                    "is used\n"},
        ContentCase{"BlankBeforeTheColon",
                    {{"   Texture: a1.dds\n", "   Texture : a1.dds\n"}},
                    255,
                    textureWarning,
                    "morvMaterials: m.txt: line 11: \"Texture :\" has a blank before the colon of \"Texture:\"; the "
                    "line is passed over\n"
                    "morvMaterials: m.txt: line 7: geometry node 0, level 0, material 0 has 1 texture in the text, 2 "
                    "in the mesh; the mesh keeps 2\n"},
        ContentCase{"LettersAddedToAKeyword",
                    {{"   Texture: a1.dds\n", "   Textures: a1.dds\n"}},
                    255,
                    textureWarning,
                    "morvMaterials: m.txt: line 11: \"Textures:\" is not the keyword \"Texture:\"; the line is passed "
                    "over\n"
                    "morvMaterials: m.txt: line 7: geometry node 0, level 0, material 0 has 1 texture in the text, 2 "
                    "in the mesh; the mesh keeps 2\n"},
        ContentCase{
            "KeywordWithoutItsColon",
            {{"  Technique: B\n", "  Technique B\n"}},
            255,
            "",
            "morvMaterials: m.txt: line 14: \"Technique\" lacks the colon of \"Technique:\"; the line is passed "
            "over\n"},
        ContentCase{
            "MisspeltShaderThenTheMismatchItCauses",
            {{"  Shader: c.fx\n", "  SHADER c.fx\n"}},
            254,
            materialsError + updateFailed,
            "morvMaterials: m.txt: line 20: \"SHADER\" lacks the colon of \"Shader:\"; the line is passed over\n"
            "morvMaterials: m.txt: line 21: \"Technique:\" belongs to no material: no \"Shader:\" line taken before "
            "it; the line is passed over\n"
            "morvMaterials: m.txt: line 22: \"Type:\" belongs to no material: no \"Shader:\" line taken before it; "
            "the line is passed over\n"
            "morvMaterials: m.txt: line 18: geometry node 0, level 1 has 0 materials in the text, 1 in the "
            "mesh\n"},
        ContentCase{"LinesOfOtherWordsArePassedOverAndToldButNotComments",
                    {{"//\n", "// Types and textures below\nShaderless note\nTextured look\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 3: \"Shaderless\" begins no line of a material text; the line is "
                    "passed over\n"
                    "morvMaterials: m.txt: line 4: \"Textured\" begins no line of a material text; the line is "
                    "passed over\n"},
        ContentCase{"ExportedFromAnotherMesh",
                    {{"// FILE: m.staticMesh\n", "// FILE: crate.staticMesh\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 1: the text was exported from \"crate.staticMesh\", not from "
                    "\"m.staticMesh\"\n"},
        ContentCase{"ExportedFromTheSameNameElsewhere",
                    {{"// FILE: m.staticMesh\n", "// FILE: C:\\mods\\crates\\M.STATICMESH\n"}},
                    255,
                    "",
                    ""},
        ContentCase{"LineNumbersCountCrLfAndCrAsOneEnd",
                    {{"geom0\n lod0\n\n", "geom0\r\n lod0\r\n\r\r\n"}, {"  Type: 2\n", "  Type: two\n"}},
                    255,
                    "",
                    "morvMaterials: m.txt: line 16: the type \"two\" is not a number; 0 is used\n"}),
    testing::CaseName());

// ---------------------------------------------------------------------------
// Files that cannot be read or written, with the system's reason.

enum class Reason { NotFound, FolderNotFound, IsFolder };

#if defined(_WIN32)
// Asks Windows for the text of an error code and cuts the line end and blanks it finishes with,
// because the expected detail line puts its own line end straight after the reason.
std::string windowsWords(DWORD code) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the buffer and stores its address
    // through the pointer argument, hence the cast of &text. FORMAT_MESSAGE_IGNORE_INSERTS leaves
    // placeholders such as %1 as they are, which is needed because no arguments are passed.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // Copied by length before the buffer is released; the string owns its text from here on.
    std::string words(text, length);
    // The buffer came from the system's local heap, so it has to go back through LocalFree and not
    // through delete or free.
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
    return words;
}
#endif

// The system's words for a reason, as this platform's documentation gives them.
std::string systemWords(Reason reason) {
#if defined(_WIN32)
    // Windows has separate codes for a missing file and a missing folder, and refuses to open a
    // folder as a file with "access denied".
    switch (reason) {
    case Reason::NotFound: return windowsWords(ERROR_FILE_NOT_FOUND);
    case Reason::FolderNotFound: return windowsWords(ERROR_PATH_NOT_FOUND);
    case Reason::IsFolder: return windowsWords(ERROR_ACCESS_DENIED);
    }
#else
    // Here a missing file and a missing folder are the same error, ENOENT, so the two reasons
    // share their words; a folder in place of a file is EISDIR.
    switch (reason) {
    case Reason::NotFound:
    case Reason::FolderNotFound: return "No such file or directory";
    case Reason::IsFolder: return "Is a directory";
    }
#endif
    // Not reached for the three reasons above, each of which returns from the switch; it gives the
    // function a value on the path after it.
    return "";
}

// One command line that meets a file it cannot use. The expected detail line is kept in two parts,
// because its start is the same on all platforms while the reason is worded by the system.
struct FileCase {
    const char* name;
    std::vector<std::string> args;  // run in a folder with m.staticMesh, m.txt and an empty folder sub
    int exitCode;
    std::string output;
    // Holds no final line end; the test adds it. It may carry a whole earlier line as well, as in
    // ApplyMissingMesh, where the line about the text's origin comes first.
    std::string errorStart;        // the detail line up to the reason
    // Empty where the tool itself finds the fault, such as an empty file or a target that is a
    // mesh, and no system error stands behind it.
    std::optional<Reason> reason;  // none: errorStart is the whole line
};

class DetailsOfAFile : public ::testing::TestWithParam<FileCase> {};

// Lays out the same folder for each case, runs the case's arguments in it and puts the expected
// error together from its start and the system's words.
TEST_P(DetailsOfAFile, NameItAndTheSystemsReason) {
    const FileCase& c = GetParam();
    TempDir dir;
    testing::writeBytes(dir.file("m.staticMesh"), testing::buildMesh(smallMesh()).bytes);
    testing::writeText(dir.file("m.txt"), exportedText);
    // Exists so that "the file is empty" can be told apart from a file that cannot be opened.
    testing::writeText(dir.file("empty.txt"), "");
    // Given in place of a text, a mesh or an export target. Reading it ends in the system's
    // reason, while exporting onto it is refused as "not a regular file" with no system reason.
    fs::create_directory(dir.path() / "sub");
    const testing::ToolRun run = runTool(c.args, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    // For ApplyMissingText outside Windows this gives "morvMaterials: none.txt: cannot open" + ":
    // " + "No such file or directory" + "\n". The parentheses are needed, since + binds tighter
    // than ?: and the condition would otherwise take in the start of the line.
    EXPECT_EQ(run.errors, c.errorStart + (c.reason ? ": " + systemWords(*c.reason) : "") + "\n");
}

// Printed first when an input cannot be opened, or when the text is empty; the message after it
// tells which step gave up: reading the text, updating the mesh or importing it. Failures on the
// output side expect writeFailed without it.
const std::string openFailed = "ERROR! FILE OPEN FAILED!\n";
const std::string textUnreadable = "ERROR! unable to readMaterialText\n";
const std::string writeFailed = "ERROR! Unable to write material file!\n";
const std::string importFailed = "ERROR! Unable to import mesh!\n";

// ApplyMissingMesh also fixes the order of work: the remark about the text's origin precedes the
// failure to open the mesh, so the text is read first. ExportOntoTheMesh names the mesh as
// "./m.staticMesh", so the refusal cannot rest on comparing the two arguments as strings.
INSTANTIATE_TEST_SUITE_P(
    Files, DetailsOfAFile,
    ::testing::Values(FileCase{"ApplyMissingText",
                               {"-applyMaterial", "m.staticMesh", "none.txt"},
                               254,
                               openFailed + textUnreadable,
                               "morvMaterials: none.txt: cannot open",
                               Reason::NotFound},
                      FileCase{"ApplyTextInMissingFolder",
                               {"-applyMaterial", "m.staticMesh", "no/m.txt"},
                               254,
                               openFailed + textUnreadable,
                               "morvMaterials: no/m.txt: cannot open",
                               Reason::FolderNotFound},
                      FileCase{"ApplyEmptyText",
                               {"-applyMaterial", "m.staticMesh", "empty.txt"},
                               254,
                               openFailed + textUnreadable,
                               "morvMaterials: empty.txt: the file is empty",
                               std::nullopt},
                      FileCase{"ApplyTextIsAFolder",
                               {"-applyMaterial", "m.staticMesh", "sub"},
                               254,
                               openFailed + textUnreadable,
                               "morvMaterials: sub: cannot open",
                               Reason::IsFolder},
                      FileCase{"ApplyEmptyTextPath",
                               {"-applyMaterial", "m.staticMesh", ""},
                               254,
                               openFailed + textUnreadable,
                               "morvMaterials: : the path is empty",
                               std::nullopt},
                      FileCase{"ApplyMissingMesh",
                               {"-applyMaterial", "none.staticMesh", "m.txt"},
                               254,
                               openFailed + updateFailed,
                               "morvMaterials: m.txt: line 1: the text was exported from \"m.staticMesh\", not from "
                               "\"none.staticMesh\"\n"
                               "morvMaterials: none.staticMesh: cannot open",
                               Reason::NotFound},
                      FileCase{"ExportMissingMesh",
                               {"-getMaterial", "none.staticMesh", "out.txt"},
                               254,
                               openFailed + importFailed,
                               "morvMaterials: none.staticMesh: cannot open",
                               Reason::NotFound},
                      FileCase{"ExportMeshIsAFolder",
                               {"-getMaterial", "sub", "out.txt"},
                               254,
                               openFailed + importFailed,
                               "morvMaterials: sub: cannot open",
                               Reason::IsFolder},
                      FileCase{"ExportIntoMissingFolder",
                               {"-getMaterial", "m.staticMesh", "no/out.txt"},
                               254,
                               writeFailed,
                               "morvMaterials: no/out.txt: cannot create a new file in its folder",
                               Reason::FolderNotFound},
                      FileCase{"ExportOntoAFolder",
                               {"-getMaterial", "m.staticMesh", "sub"},
                               254,
                               writeFailed,
                               "morvMaterials: sub: is not a regular file",
                               std::nullopt},
                      FileCase{"ExportOntoTheMesh",
                               {"-getMaterial", "m.staticMesh", "./m.staticMesh"},
                               254,
                               "ERROR! Material file is a mesh file, not overwritten: ./m.staticMesh\n" + writeFailed,
                               "morvMaterials: ./m.staticMesh: is a mesh file, and an export does not write over one",
                               std::nullopt},
                      FileCase{"ExportEmptyTextPath",
                               {"-getMaterial", "m.staticMesh", ""},
                               254,
                               writeFailed,
                               "morvMaterials: : the path is empty",
                               std::nullopt}),
    testing::CaseName());

// ---------------------------------------------------------------------------
// The loader's own messages, for an export of a mesh that is odd or damaged.

struct MeshCase {
    const char* name;
    // The extension decides the mesh kind, not the content: the bytes of smallMesh() are refused
    // when the file is called m.collisionMesh or m.mesh.
    std::string file;  // the mesh's file name
    MeshDesc mesh;
    // CutShort uses 60: the vertex data starts at 57 and needs 36 bytes, so 60 - 57 = 3 remain,
    // the number both messages give. The value must stay below the built length, since resize()
    // would otherwise lengthen the file with zero bytes.
    std::size_t cutTo;  // the file's length, when shorter than the mesh; 0 keeps it whole
    // An unknown version or primitive type still ends with 255, because the materials are read all
    // the same, even where standard output says "ERROR!". 254 is for a kind that is not supported
    // and for a file cut short.
    int exitCode;
    std::string output;
    std::string errors;
};

// Varies only the two header values that the loader remarks on, so what is printed can be put down
// to them. Version 11 and primitive type 4 are the silent values; a case changes one and keeps the
// other, or changes both to check that the version's message comes first.
MeshDesc smallMeshWith(std::uint32_t version, std::uint32_t primitiveType) {
    MeshDesc desc = smallMesh();
    desc.version = version;
    desc.primitiveType = primitiveType;
    return desc;
}

class DetailsOfAMesh : public ::testing::TestWithParam<MeshCase> {};

// Exports one odd or damaged mesh and compares exit code and both streams. It checks the loader's
// messages, not the content of out.txt.
TEST_P(DetailsOfAMesh, AreWrittenToStandardErrorByteForByte) {
    const MeshCase& c = GetParam();
    TempDir dir;
    std::vector<std::uint8_t> bytes = testing::buildMesh(c.mesh).bytes;
    // 0 stands for the whole file, so a case cannot ask for an empty one.
    if (c.cutTo != 0) bytes.resize(c.cutTo);
    testing::writeBytes(dir.file(c.file), bytes);
    const testing::ToolRun run = runTool({"-getMaterial", c.file, "out.txt"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
}

// This sentence leaves out version 6 while the detail line lists it; a mesh of version 6 prints
// neither, as Version6IsSilent expects. The spelling is part of the byte comparison, as is
// "primitve" in the table below.
const std::string versionWarning = "WARNING! This importer was written for version 4, 10 or 11 only!!\n";
// Starts with a semicolon because it is joined to the end of a sentence, and carries the line end
// of the whole message.
const std::string onlySupportedKinds =
    "; only StaticMesh, BundledMesh and SkinnedMesh files with levels of detail are read\n";

// smallMesh() has two geometry nodes: its lodCounts take 25-32, so the
// primitive type stands at 45 and the vertex data at 57.
INSTANTIATE_TEST_SUITE_P(
    Loader, DetailsOfAMesh,
    ::testing::Values(
        MeshCase{"VersionBelow10", "m.staticMesh", smallMeshWith(5, 4), 0, 255, versionWarning,
                 "morvMaterials: m.staticMesh: version 5 is not 4, 6, 10 or 11; read with the 40-byte level records "
                 "of the versions below 10\n"},
        MeshCase{"VersionFrom10", "m.staticMesh", smallMeshWith(12, 4), 0, 255, versionWarning,
                 "morvMaterials: m.staticMesh: version 12 is not 4, 6, 10 or 11; read with the 28-byte level records "
                 "of version 10 on\n"},
        MeshCase{"PrimitiveInTheTable", "m.staticMesh", smallMeshWith(11, 5), 0, 255,
                 "ERROR! unsupported primitve type[5]: TRIANGLESTRIP\n",
                 "morvMaterials: m.staticMesh: primitive type 5 (TRIANGLESTRIP) at offset 45 is not 4 "
                 "(TRIANGLELIST); the materials are read all the same\n"},
        MeshCase{"PrimitiveBeyondTheTable", "m.staticMesh", smallMeshWith(11, 9), 0, 255,
                 "ERROR! unsupported primitve type[9]: UNKNOWN\n",
                 "morvMaterials: m.staticMesh: primitive type 9 (UNKNOWN) at offset 45 is not 4 (TRIANGLELIST); the "
                 "materials are read all the same\n"},
        MeshCase{"CollisionMesh", "m.collisionMesh", smallMesh(), 0, 254,
                 "ERROR! Unsupported type meshType: 3\n" + importFailed,
                 "morvMaterials: m.collisionMesh: CollisionMesh files are not supported" + onlySupportedKinds},
        MeshCase{"UnknownExtension", "m.mesh", smallMesh(), 0, 254,
                 "ERROR! Unsupported type meshType: 4294967295\n" + importFailed,
                 "morvMaterials: m.mesh: the file name's extension names no mesh kind" + onlySupportedKinds},
        MeshCase{"CutShort", "m.staticMesh", smallMesh(), 60, 254,
                 "ERROR! Corrupt mesh file: vertexData at offset 57 needs 36 bytes but 3 remain\n" + importFailed,
                 "morvMaterials: m.staticMesh: vertexData at offset 57 needs 36 bytes but the file has 3 left: it is "
                 "cut short or not a mesh of this kind\n"},
        MeshCase{"VersionThenPrimitive", "m.staticMesh", smallMeshWith(5, 2), 0, 255,
                 versionWarning + "ERROR! unsupported primitve type[2]: LINELIST\n",
                 "morvMaterials: m.staticMesh: version 5 is not 4, 6, 10 or 11; read with the 40-byte level records "
                 "of the versions below 10\n"
                 "morvMaterials: m.staticMesh: primitive type 2 (LINELIST) at offset 45 is not 4 (TRIANGLELIST); "
                 "the materials are read all the same\n"},
        MeshCase{"Version6IsSilent", "m.staticMesh", smallMeshWith(6, 4), 0, 255, "", ""}),
    testing::CaseName());

// A stream as material path is written through; its failures name it too.
TEST(DetailsOfAStream, NameItAndTheSystemsReason) {
#if defined(_WIN32)
    // The rest is compiled out on Windows, since both paths used there belong to Linux; skipping
    // shows this in the results instead of a silent pass.
    GTEST_SKIP() << "Windows has no device that refuses writes, nor descriptor paths";
#else
    TempDir dir;
    testing::writeBytes(dir.file("m.staticMesh"), testing::buildMesh(smallMesh()).bytes);
    // /dev/full can be opened but fails each write with ENOSPC, so the message must say "cannot
    // write" and not "cannot open", and the exit code must report the loss.
    const testing::ToolRun full = runTool({"-getMaterial", "m.staticMesh", "/dev/full"}, {}, dir.path().string());
    EXPECT_EQ(full.exitCode, 254);
    EXPECT_EQ(full.output, writeFailed);
    EXPECT_EQ(full.errors, "morvMaterials: /dev/full: cannot write: No space left on device\n");
    // Relies on the tool having no descriptor 250 open. The words expected are those of EBADF, a
    // bad descriptor, not those of a missing file.
    const testing::ToolRun closed =
        runTool({"-getMaterial", "m.staticMesh", "/proc/self/fd/250"}, {}, dir.path().string());
    EXPECT_EQ(closed.exitCode, 254);
    EXPECT_EQ(closed.output, writeFailed);
    EXPECT_EQ(closed.errors, "morvMaterials: /proc/self/fd/250: cannot open: Bad file descriptor\n");
#endif
}

// The reason is the system's own text, not a copy of another system's.
TEST(DetailsOfAFile, ReasonsAreTheSystemsOwnWords) {
#if defined(_WIN32)
    // Shows that the Windows branch does not fall back on the words the other platforms use.
    EXPECT_NE(systemWords(Reason::NotFound), "No such file or directory");
    // An empty reason would leave the file cases comparing against a line that ends in a bare ":
    // ".
    EXPECT_NE(systemWords(Reason::NotFound), "");
    // The two codes must give different words, or the table could not tell a missing file from a
    // missing folder.
    EXPECT_NE(systemWords(Reason::NotFound), systemWords(Reason::FolderNotFound));
#else
    // Holds the literals in systemWords() against the C library of the running system.
    // FolderNotFound returns the same literal as NotFound, so this one check covers both.
    EXPECT_EQ(systemWords(Reason::NotFound), std::strerror(ENOENT));
    EXPECT_EQ(systemWords(Reason::IsFolder), std::strerror(EISDIR));
#endif
}

}  // namespace
}  // namespace morv
