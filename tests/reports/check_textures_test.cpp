// -checkTextures over real folders: texture paths found exactly, found only
// in another letter case, missing, written with "\", under the first or the
// second root, and leaving their root (a file really lies there, which must
// not be found); each real file once with its spellings, counts and first
// mesh; the summary, the statuses, and the same report at any number of
// threads; the CSV and JSON lines, read back by Python's own modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/utf8_path.h"
#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/strict_readers.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

// Describes a mesh of one geom with one level whose texture names are divided between two
// materials at half the list, rounded down. Five names give two to material 0 and three to
// material 1. A single name makes half 0, so material 0 has no texture and the name sits in
// material 1 at index 0. TextureRows::expectedRows repeats this arithmetic, so a change to the
// split has to be made there as well.
testing::MeshDesc meshNaming(MeshKind kind, const std::vector<std::string>& textures) {
    testing::MeshDesc desc;
    desc.kind = kind;
    desc.version = 10;
    desc.geoms.resize(1);
    desc.geoms[0].levels.resize(1);
    // Split over two materials, so that a mesh's references come from more than one.
    const std::size_t half = textures.size() / 2;
    // The cast gives the iterator a signed offset, which is what its arithmetic takes; half itself
    // is unsigned.
    desc.geoms[0].levels[0].materials.push_back(testing::materialOf(
        0, "a.fx", "Opaque", std::vector<std::string>(textures.begin(), textures.begin() + static_cast<long>(half))));
    desc.geoms[0].levels[0].materials.push_back(testing::materialOf(
        1, "b.fx", "Glass", std::vector<std::string>(textures.begin() + static_cast<long>(half), textures.end())));
    return desc;
}

// Creates the parent folders first, since opening a file does not make them; folders that already
// exist are left as they are. The default content is plain text and not an image, so what the
// tests expect of a texture rests on its name and place alone.
void writeFile(const fs::path& path, const std::string& text = "texture") {
    fs::create_directories(path.parent_path());
    testing::writeText(path.string(), text);
}

// Turns the description into file bytes with buildMesh and makes the folders on the way, so a test
// can name a mesh in a folder that does not exist yet.
void writeMesh(const fs::path& path, const testing::MeshDesc& desc) {
    fs::create_directories(path.parent_path());
    testing::writeBytes(path.string(), testing::buildMesh(desc).bytes);
}

// Gives the path in the system's own form. Joining with fs::path's "/" operator puts a "\" between
// the parts on Windows, so callers build the path from parts and do not write the separator
// themselves.
std::string meshPath(const fs::path& relative) { return relative.string(); }

// A path as "found as" prints it: with the system's one separator throughout.
std::string systemSeparators(std::string path) {
#if defined(_WIN32)
    // Windows alone needs the change: elsewhere "/" is already the separator, and a "\" there is
    // an ordinary character of a file name that must stay.
    for (char& c : path)
        if (c == '/') c = '\\';
#endif
    return path;
}

// text with the rest of every line that follows label made systemSeparators.
std::string systemSeparatorsAfter(std::string_view label, std::string text) {
    // The replaced text has the same length as the old, so the position stays valid and the next
    // search can go on from it. On a last line without a newline, end is npos, and both substr and
    // replace then stop at the end of the text.
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
        at += label.size();
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at, systemSeparators(text.substr(at, end - at)));
    }
    return text;
}

// A path as a JSON string (on Windows its "\" escaped).
std::string quotedJson(const std::string& path) {
    // Escapes the backslash and nothing else, so it suits paths without quotes or control
    // characters. On Windows slots\b.staticMesh becomes "slots\\b.staticMesh" with its quotes;
    // elsewhere the path is just put in quotes.
    std::string quoted = "\"";
    for (const char c : path) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return quoted + "\"";
}

// A tree with two roots, mod and game, and two folders of meshes: "meshes" names textures with
// every kind of problem, "good" names textures that are found as written once both roots are
// given. Each test gets its own temporary folder, so a test may add files or damage one.
class CheckTextures : public ::testing::Test {
protected:
    // The letter case of these names matters: Other.DDS, Textures, Common and Stone.dds differ
    // from how the meshes spell them, while a.dds, sub/b.dds and shared/exact.dds match at least
    // one spelling exactly.
    void SetUp() override {
        writeFile(dir.path() / "mod" / "textures" / "a.dds");
        writeFile(dir.path() / "mod" / "textures" / "Other.DDS");
        writeFile(dir.path() / "mod" / "textures" / "sub" / "b.dds");
        writeFile(dir.path() / "game" / "Textures" / "Common" / "Stone.dds");
        writeFile(dir.path() / "game" / "shared" / "exact.dds");
        writeFile(dir.path() / "outside.dds");  // where "../outside.dds" would lead from a root
        // Eight references, four to each material. The last, "textures/../textures/a.dds", goes up
        // and down again without leaving the root and so names the same file as the first;
        // "../outside.dds" does leave it.
        writeMesh(dir.path() / "meshes" / "one.staticMesh",
                  meshNaming(MeshKind::StaticMesh, {"textures/a.dds", "textures\\sub\\b.dds", "textures/other.dds",
                                                    "textures/missing.dds", "../outside.dds", "shared/exact.dds",
                                                    "textures/common/stone.dds", "textures/../textures/a.dds"}));
        // Four more references, so the folder holds 12. "textures/missing.dds" comes back here to
        // give one problem in two meshes, and the two absolute paths, one in each system's style,
        // count as outside the roots on any system.
        writeMesh(dir.path() / "meshes" / "two.bundledMesh",
                  meshNaming(MeshKind::BundledMesh,
                             {"textures/missing.dds", "TEXTURES\\A.DDS", "/abs/x.dds", "C:\\game\\x.dds"}));
        // Four references to three files, as a.dds is named twice. The "./" and the doubled "/" of
        // "./shared//exact.dds" do not count as a different spelling of the file, so it is found
        // exactly.
        writeMesh(dir.path() / "good" / "fine.skinnedMesh",
                  meshNaming(MeshKind::SkinnedMesh,
                             {"textures/a.dds", "textures\\sub\\b.dds", "./shared//exact.dds", "textures/a.dds"}));
    }

    // Runs the tool with the temporary folder as its working folder. Roots and meshes can
    // therefore be given as short relative paths, and the report prints them in the same relative
    // form.
    ToolRun check(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-checkTextures"};
        all.insert(all.end(), args.begin(), args.end());
        return runTool(all, {}, dir.path().string());
    }

    TempDir dir;
};

// The totals follow from the fixture: 8 + 4 references name 9 paths. Found are sub/b.dds and
// shared/exact.dds; the mismatches are Other.DDS, Stone.dds and a.dds; one is missing and three
// lie outside, which makes 2 + 3 + 1 + 3 = 9. Problems stand in the order of their first bad
// spelling: a.dds is the first file met, but its bad spelling comes in the second mesh, so it
// follows Stone.dds.
TEST_F(CheckTextures, ReportsEachRealFileOnceWithItsCountsAndFirstMesh) {
    const std::string one = meshPath(fs::path("meshes") / "one.staticMesh");
    const std::string two = meshPath(fs::path("meshes") / "two.bundledMesh");
    // "textures/a.dds" is found as written (also through ".."), "TEXTURES\A.DDS"
    // names the same file in another case: the file is a problem with only
    // that spelling, and counts as a case mismatch, not as found.
    const std::string expected =
        "[case mismatch] textures/other.dds\n"
        "  found as: " +
        systemSeparators("mod/textures/Other.DDS") +
        "\n"
        "  references: 1, meshes: 1, first in: " +
        one +
        "\n"
        "[missing] textures/missing.dds\n"
        "  references: 2, meshes: 2, first in: " +
        one +
        "\n"
        "[outside the roots] ../outside.dds\n"
        "  references: 1, meshes: 1, first in: " +
        one +
        "\n"
        "[case mismatch] textures/common/stone.dds\n"
        "  found as: " +
        systemSeparators("game/Textures/Common/Stone.dds") +
        "\n"
        "  references: 1, meshes: 1, first in: " +
        one +
        "\n"
        "[case mismatch] TEXTURES\\A.DDS\n"
        "  found as: " +
        systemSeparators("mod/textures/a.dds") +
        "\n"
        "  references: 1, meshes: 1, first in: " +
        two +
        "\n"
        "[outside the roots] /abs/x.dds\n"
        "  references: 1, meshes: 1, first in: " +
        two +
        "\n"
        "[outside the roots] C:\\game\\x.dds\n"
        "  references: 1, meshes: 1, first in: " +
        two +
        "\n"
        "Texture summary: meshes read 2, not read 0; references 12; paths 9: found 2, case mismatches 3, "
        "missing 1, outside the roots 3; empty texture slots 0\n";
    // Both runs are held against the same text, so neither the order nor "first in" may depend on
    // which thread finishes first. The roots are given once as "--root mod" and once as
    // "--root=game" to cover both forms.
    for (const char* threads : {"1", "8"}) {
        const ToolRun run = check({"--root", "mod", "--root=game", "-j", threads, "meshes"});
        // A report with problems ends with 1, yet standard error stays empty: texture problems
        // belong to the report, not to the errors.
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_EQ(run.output, expected) << "-j " << threads;
        EXPECT_EQ(run.errors, "");
    }
}

// The path stands before the options here, so their order is covered too. Four references give
// three paths because a.dds is named twice, and with no problem to list the summary is the whole
// output.
TEST_F(CheckTextures, AllFoundExactlyEndsWithZeroAndTheSummaryAlone) {
    const ToolRun run = check({"good", "--root", "mod", "--root", "game"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output,
              "Texture summary: meshes read 1, not read 0; references 4; paths 3: found 3, case mismatches 0, "
              "missing 0, outside the roots 0; empty texture slots 0\n");
}

TEST_F(CheckTextures, EmptyTextureNamesAreCountedApartAndAreNoProblem) {
    // Empty slots beside found paths, and beside a missing one, in two meshes.
    writeMesh(dir.path() / "slots" / "a.staticMesh",
              meshNaming(MeshKind::StaticMesh, {"", "textures/a.dds", "", "shared/exact.dds"}));
    // Of two names the first goes to material 0 at index 0, so the missing texture has zeros in
    // all four position columns below.
    writeMesh(dir.path() / "slots" / "b.staticMesh", meshNaming(MeshKind::StaticMesh, {"textures/gone.dds", ""}));
    const std::string b = meshPath(fs::path("slots") / "b.staticMesh");
    for (const char* threads : {"1", "8"}) {
        // The mesh is given as a file and not as a folder. Its two named textures count as
        // references, and its two empty slots appear in their own total alone, leaving the exit
        // code at 0.
        const ToolRun found = check({"-j", threads, "--root", "mod", "--root", "game", "slots/a.staticMesh"});
        EXPECT_EQ(found.exitCode, 0) << found.errors;
        EXPECT_EQ(found.output,
                  "Texture summary: meshes read 1, not read 0; references 2; paths 2: found 2, case mismatches 0, "
                  "missing 0, outside the roots 0; empty texture slots 2\n");
        // The whole folder adds the second mesh's one reference and one empty slot: 3 references
        // and 3 empty slots. The exit code turns to 1 because of gone.dds, not because of the
        // slots.
        const ToolRun text = check({"-j", threads, "--root", "mod", "--root", "game", "slots"});
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_EQ(text.output, "[missing] textures/gone.dds\n  references: 1, meshes: 1, first in: " + b +
                                   "\nTexture summary: meshes read 2, not read 0; references 3; paths 3: found 2, "
                                   "case mismatches 0, missing 1, outside the roots 0; empty texture slots 3\n");
        const ToolRun csv = check({"-j", threads, "--format", "csv", "--root", "mod", "--root", "game", "slots"});
        // Bytes are compared here, since the CRLF line ends are part of the format being tested. A
        // missing texture has no place on disk, so found_as is empty and two commas stand side by
        // side; the empty slots give no row.
        EXPECT_EQ(csv.outputBytes, "status,path,found_as,mesh,geom,lod,material,index\r\nmissing,textures/gone.dds,," +
                                       b + ",0,0,0,0\r\n");
        const ToolRun jsonl = check({"-j", threads, "--format", "jsonl", "--root", "mod", "--root", "game", "slots"});
        EXPECT_EQ(jsonl.outputBytes,
                  "{\"status\":\"missing\",\"path\":\"textures/gone.dds\",\"found_as\":\"\",\"mesh\":" + quotedJson(b) +
                      ",\"geom\":0,\"lod\":0,\"material\":0,\"index\":0}\n");
        // The page is checked through the data inside it, not through its markup. Both ASSERTs
        // have to come before the values are used, because an optional without a value must not be
        // dereferenced.
        const ToolRun html = check({"-j", threads, "--format", "html", "--root", "mod", "--root", "game", "slots"});
        const std::optional<std::string> data = testing::reportPageData(html.outputBytes);
        ASSERT_TRUE(data.has_value());
        const std::optional<testing::JsonValue> page = testing::readJson(*data);
        ASSERT_TRUE(page.has_value());
        // JsonValue keeps a number as the text it was written with, hence the comparison with a
        // string.
        EXPECT_EQ(page->member("summary")->member("emptySlots")->number, "3");
        EXPECT_EQ(page->member("summary")->member("references")->number, "3");
        EXPECT_EQ(page->member("problems")->array.size(), 1u);
    }
}

TEST_F(CheckTextures, OnlyTheRootsGivenAreSearched) {
    // Without the game's folder its textures are missing, though they exist.
    const ToolRun run = check({"--root", "mod", "good"});
    EXPECT_EQ(run.exitCode, 1);
    // The path is printed as the mesh spells it, with "./" and "//", and not in the tidied form
    // used to look it up.
    EXPECT_NE(run.output.find("[missing] ./shared//exact.dds\n"), std::string::npos) << run.output;
}

// The unreadable mesh lies beside a sound one, to show that the check goes on after it. The exit
// code is 1 although the report lists no texture problem, because "not read 1" is a failure of its
// own.
TEST_F(CheckTextures, ADamagedMeshIsNamedOnStandardErrorAndFailsTheCheck) {
    testing::BuiltMesh cut = testing::buildMesh(meshNaming(MeshKind::StaticMesh, {"textures/a.dds"}));
    // Ends the file 12 bytes after the start of its material section, so the materials begin but
    // cannot be read to their end.
    cut.bytes.resize(cut.materialSectionOffset + 12);
    testing::writeBytes((dir.path() / "good" / "cut.staticMesh").string(), cut.bytes);
    const ToolRun run = check({"--root", "mod", "--root", "game", "good"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("morvMaterials: " + meshPath(fs::path("good") / "cut.staticMesh") + ": "),
              std::string::npos)
        << run.errors;
    // The four references are those of fine.skinnedMesh: the cut mesh adds nothing to the totals
    // but its "not read".
    EXPECT_EQ(run.output,
              "Texture summary: meshes read 1, not read 1; references 4; paths 3: found 3, case mismatches 0, "
              "missing 0, outside the roots 0; empty texture slots 0\n");
}

// ---------------------------------------------------------------------------
// One problem per real file: a table of spellings against the files on disk.

struct GroupingCase {
    const char* name;
    std::vector<std::string> files;  // below the test's folder: mod/... and game/... are the roots
    // The names begin with a, b, c in the order listed, so that the walk meets them in that order.
    // The order of the spellings and the "first in" line of the expected text both depend on it.
    std::vector<std::pair<std::string, std::vector<std::string>>> meshes;  // below meshes/, in walk order
    std::string expected;  // standard output; MESH-N stands for the path of the N-th mesh
};

// Takes nothing from CheckTextures: the test builds a fresh tree for each case, holding just the
// files that case names.
class TextureGrouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(TextureGrouping, GivesOneProblemPerRealFileWithAllItsSpellingsAndMeshes) {
    TempDir dir;
    // Both roots are made even for a case that puts no file in one of them, because a --root that
    // is not a folder ends the tool with status 2 before it checks anything.
    fs::create_directories(dir.path() / "mod");
    fs::create_directories(dir.path() / "game");
    // The names are UTF-8 bytes, in one case bytes that are not UTF-8, and pathFromBytes makes a
    // path of them; a plain conversion from std::string would use the system's own code page on
    // Windows.
    for (const std::string& file : GetParam().files) writeFile(dir.path() / pathFromBytes(file));
    std::string expected = GetParam().expected;
    for (std::size_t i = 0; i < GetParam().meshes.size(); ++i) {
        const auto& [name, textures] = GetParam().meshes[i];
        writeMesh(dir.path() / "meshes" / name, meshNaming(MeshKind::StaticMesh, textures));
        const std::string mark = "MESH-" + std::to_string(i + 1);
        // Searches from the start until no mark is left, which ends because the mesh path put in
        // does not contain the mark. "MESH-1" is also the beginning of "MESH-10", so a case can
        // have at most nine meshes.
        for (std::size_t at; (at = expected.find(mark)) != std::string::npos;)
            expected.replace(at, mark.size(), meshPath(fs::path("meshes") / name));
    }
    // Only the "found as" lines change their separators. The spellings are printed as the mesh
    // wrote them, and turning their "/" round would lose the very difference that several cases
    // test.
    expected = systemSeparatorsAfter("found as: ", expected);
    for (const char* threads : {"1", "8"}) {
        const ToolRun run = runTool({"-checkTextures", "--root", "mod", "--root", "game", "-j", threads, "meshes"}, {},
                                    dir.path().string());
        EXPECT_EQ(run.output, expected) << "-j " << threads;
        // The exit code is read off the expected text: a report that begins with its summary has
        // no problem before it, so 0 is due, and otherwise 1.
        EXPECT_EQ(run.exitCode, expected.starts_with("Texture summary:") ? 0 : 1) << run.errors;
    }
}

// The table holds for every system. The cases added after it need names that Windows cannot give:
// bytes that are not UTF-8, and two files in one folder that differ in letter case alone. With two
// such files a spelling that matches neither is a mismatch with two "found as" lines, while
// "textures/Dup.dds" is still found exactly and is not counted among that problem's references.
std::vector<GroupingCase> groupingCases() {
    // Where both roots have the file, an exact match under any root comes before a match in
    // another case. In EachRootInTurnAndTheFirstRootWins, "shared/z.DDS" is exact under game and
    // so is no problem; "SHARED/Z.DDS" is exact nowhere and is reported under mod, the first root.
    // The two still count as one path, which gives 3 paths for 4 references. Paths outside the
    // roots are grouped by case and separator alone: "textures/../../outside.dds" stays apart from
    // "../outside.dds".
    std::vector<GroupingCase> cases = {
        GroupingCase{"BothSeparatorsAndAsciiCaseAreOneFile",
                     {"mod/textures/vehicles/Helmet_C.dds"},
                     {{"a.staticMesh", {"textures\\vehicles\\helmet_c.dds", "textures/vehicles/helmet_c.dds"}},
                      {"b.staticMesh", {"Textures/Vehicles/Helmet_c.dds", "textures/vehicles/helmet_c.dds"}}},
                     "[case mismatch] textures\\vehicles\\helmet_c.dds\n"
                     "  also written: textures/vehicles/helmet_c.dds\n"
                     "  also written: Textures/Vehicles/Helmet_c.dds\n"
                     "  found as: mod/textures/vehicles/Helmet_C.dds\n"
                     "  references: 4, meshes: 2, first in: MESH-1\n"
                     "Texture summary: meshes read 2, not read 0; references 4; paths 1: found 0, case mismatches 1, "
                     "missing 0, outside the roots 0; empty texture slots 0\n"},
        GroupingCase{"MissingInEverySpelling",
                     {"mod/textures/other.dds"},
                     {{"a.staticMesh", {"textures/gone.dds", "TEXTURES\\GONE.DDS"}},
                      {"b.staticMesh", {"./textures//Gone.dds", "textures/other.dds"}},
                      {"c.staticMesh", {"textures/x/../gone.dds", "textures/gone.dds"}}},
                     "[missing] textures/gone.dds\n"
                     "  also written: TEXTURES\\GONE.DDS\n"
                     "  also written: ./textures//Gone.dds\n"
                     "  also written: textures/x/../gone.dds\n"
                     "  references: 5, meshes: 3, first in: MESH-1\n"
                     "Texture summary: meshes read 3, not read 0; references 6; paths 2: found 1, case mismatches 0, "
                     "missing 1, outside the roots 0; empty texture slots 0\n"},
        GroupingCase{"OnlyTheSpellingsInAnotherCaseAreTheProblem",
                     {"mod/textures/a.dds"},
                     {{"a.staticMesh", {"textures\\a.dds", "textures/a.dds"}},
                      {"b.staticMesh", {"textures/a.dds", "Textures/A.dds"}}},
                     "[case mismatch] Textures/A.dds\n"
                     "  found as: mod/textures/a.dds\n"
                     "  references: 1, meshes: 1, first in: MESH-2\n"
                     "Texture summary: meshes read 2, not read 0; references 4; paths 1: found 0, case mismatches 1, "
                     "missing 0, outside the roots 0; empty texture slots 0\n"},
        GroupingCase{"EachRootInTurnAndTheFirstRootWins",
                     {"mod/textures/x.dds", "game/Textures/Y.dds", "mod/Shared/Z.dds", "game/shared/z.DDS"},
                     {{"a.staticMesh", {"textures/y.dds", "Textures/X.dds", "SHARED/Z.DDS", "shared/z.DDS"}}},
                     "[case mismatch] textures/y.dds\n"
                     "  found as: game/Textures/Y.dds\n"
                     "  references: 1, meshes: 1, first in: MESH-1\n"
                     "[case mismatch] Textures/X.dds\n"
                     "  found as: mod/textures/x.dds\n"
                     "  references: 1, meshes: 1, first in: MESH-1\n"
                     "[case mismatch] SHARED/Z.DDS\n"
                     "  found as: mod/Shared/Z.dds\n"
                     "  references: 1, meshes: 1, first in: MESH-1\n"
                     "Texture summary: meshes read 1, not read 0; references 4; paths 3: found 0, case mismatches 3, "
                     "missing 0, outside the roots 0; empty texture slots 0\n"},
        GroupingCase{"OutsideTheRootsGroupedAsWritten",
                     {"outside.dds"},
                     {{"a.staticMesh", {"../outside.dds", "..\\OUTSIDE.dds", "/abs/x.dds"}},
                      {"b.staticMesh", {"C:\\game\\x.dds", "c:/GAME/X.dds", "textures/../../outside.dds"}}},
                     "[outside the roots] ../outside.dds\n"
                     "  also written: ..\\OUTSIDE.dds\n"
                     "  references: 2, meshes: 1, first in: MESH-1\n"
                     "[outside the roots] /abs/x.dds\n"
                     "  references: 1, meshes: 1, first in: MESH-1\n"
                     "[outside the roots] C:\\game\\x.dds\n"
                     "  also written: c:/GAME/X.dds\n"
                     "  references: 2, meshes: 1, first in: MESH-2\n"
                     "[outside the roots] textures/../../outside.dds\n"
                     "  references: 1, meshes: 1, first in: MESH-2\n"
                     "Texture summary: meshes read 2, not read 0; references 6; paths 4: found 0, case mismatches 0, "
                     "missing 0, outside the roots 4; empty texture slots 0\n"},
        GroupingCase{"AllFoundIsClean",
                     {"mod/textures/a.dds", "game/b.dds"},
                     {{"a.staticMesh", {"textures\\a.dds", "b.dds", "./textures/a.dds"}}},
                     "Texture summary: meshes read 1, not read 0; references 3; paths 2: found 2, case mismatches 0, "
                     "missing 0, outside the roots 0; empty texture slots 0\n"},
        // Cyrillic, and a capital umlaut, in another case than on disk.
        GroupingCase{
            "UnicodeLettersInAnyCase",
            {"mod/Textures/\u0425\u0430\u0440\u0430\u043a\u0442\u0435\u0440/\u041a\u043e\u0436\u0430_c.dds",
             "mod/Textures/props/st\u00e4dte/mauer_c.dds"},
            {{"a.staticMesh",
              {"textures/\u0445\u0430\u0440\u0430\u043a\u0442\u0435\u0440/\u043a\u043e\u0436\u0430_c.dds",
               "TEXTURES/PROPS/ST\u00c4DTE/MAUER_C.DDS",
               "Textures\\\u0425\u0410\u0420\u0410\u041a\u0422\u0415\u0420\\"
               "\u041a\u043e\u0436\u0430_C.dds"}}},
            "[case mismatch] textures/\u0445\u0430\u0440\u0430\u043a\u0442\u0435\u0440/\u043a\u043e\u0436\u0430_c.dds\n"
            "  also written: "
            "Textures\\\u0425\u0410\u0420\u0410\u041a\u0422\u0415\u0420\\\u041a\u043e\u0436\u0430_C.dds\n"
            "  found as: mod/Textures/\u0425\u0430\u0440\u0430\u043a\u0442\u0435\u0440/\u041a\u043e\u0436\u0430_c.dds\n"
            "  references: 2, meshes: 1, first in: MESH-1\n"
            "[case mismatch] TEXTURES/PROPS/ST\u00c4DTE/MAUER_C.DDS\n"
            "  found as: mod/Textures/props/st\u00e4dte/mauer_c.dds\n"
            "  references: 1, meshes: 1, first in: MESH-1\n"
            "Texture summary: meshes read 1, not read 0; references 3; paths 2: found 0, case mismatches 2, "
            "missing 0, outside the roots 0; empty texture slots 0\n"},
    };
#if !defined(_WIN32)
    // A name that is not UTF-8 (Latin-1 "\xC4" is \u00c4, "\xE4" \u00e4): its
    // ASCII letters fold, its other bytes are compared as they are.
    cases.push_back(GroupingCase{"NotUtf8FoldsOnlyItsAsciiLetters",
                                 {"mod/textures/\xC4.dds"},
                                 {{"a.staticMesh", {"TEXTURES/\xC4.DDS", "textures/\xE4.dds"}}},
                                 "[case mismatch] TEXTURES/\xC4.DDS\n"
                                 "  found as: mod/textures/\xC4.dds\n"
                                 "  references: 1, meshes: 1, first in: MESH-1\n"
                                 "[missing] textures/\xE4.dds\n"
                                 "  references: 1, meshes: 1, first in: MESH-1\n"
                                 "Texture summary: meshes read 1, not read 0; references 2; paths 2: found 0, case "
                                 "mismatches 1, missing 1, outside the roots 0; empty texture slots 0\n"});
    // Two files differing in case only, on a case-sensitive disk.
    cases.push_back(
        GroupingCase{"TwoSpellingsOnDiskAreAmbiguous",
                     {"mod/textures/Dup.dds", "mod/textures/dup.DDS"},
                     {{"a.staticMesh", {"textures/DUP.dds", "textures/dup.dds", "textures/Dup.dds"}}},
                     "[case mismatch] textures/DUP.dds\n"
                     "  also written: textures/dup.dds\n"
                     "  found as: mod/textures/Dup.dds\n"
                     "  found as: mod/textures/dup.DDS\n"
                     "  ambiguous: on disk in 2 letter cases\n"
                     "  references: 2, meshes: 1, first in: MESH-1\n"
                     "Texture summary: meshes read 1, not read 0; references 3; paths 1: found 0, case mismatches 1, "
                     "missing 0, outside the roots 0; empty texture slots 0\n"});
#endif
    return cases;
}

// googletest builds a full test name from the suite, the test and the name of the case, so case
// names have to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Spellings, TextureGrouping, ::testing::ValuesIn(groupingCases()), testing::CaseName());

// ---------------------------------------------------------------------------
// CSV and JSON lines: every reference that is a problem, read back.

// One texture a mesh names, with the row the report must give it.
struct Reference {
    // The exact bytes the mesh holds. They may include commas, quotes, line breaks or bytes that
    // are not UTF-8, and the report must give them back unchanged.
    std::string name;
    const char* status;   // nullptr: found exactly, no row
    std::string foundAs;  // below the test's folder, "/" between the parts
    const char* file;     // the real file it names: rows come grouped by it, in the order first met
};

struct MeshReferences {
    std::string path;  // below the test's folder
    // The position in this list decides the material and index columns of the row, so moving an
    // entry changes the expected rows.
    std::vector<Reference> textures;
};

using Row = std::vector<std::string>;  // status,path,found_as,mesh,geom,lod,material,index

// Keeps the references with their expected status beside the files on disk, so that the meshes and
// the expected rows come from the same table. The CSV, JSON lines and page tests all compare with
// what expectedRows makes of it, directly or through a script.
class TextureRows : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"mod/textures/Rock.dds", "mod/textures/a,b.dds", "game/Common/Tree.dds",
                                 "mod/Textures/St\u00e4dte/Mauer.dds"})
            writeFile(dir.path() / pathFromBytes(file));
        // The names are picked for what the formats must quote or escape: a comma and a space in a
        // mesh path, quotes, a CRLF and a tab, the byte FF, and the character U+EF80, which lies
        // in the range that stands for raw bytes in the JSON output. " ../lead.dds" begins with a
        // space, so its first part is not ".." and the path is missing rather than outside the
        // roots.
        meshes = {
            {"meshes/a, first.staticMesh",
             {{"textures/rock.dds", "case mismatch", "mod/textures/Rock.dds", "rock"},
              {"textures/gone\xFF.dds", "missing", "", "gone"},
              {"Textures\\A,B.dds", "case mismatch", "mod/textures/a,b.dds", "comma"},
              {"textures/\"quoted\".dds", "missing", "", "quoted"},
              {"textures/Rock.dds", nullptr, "", "rock"}}},
            {"meshes/b St\xC3\xA4"
             "dte.bundledMesh",
             {{" ../lead.dds", "missing", "", "lead"},
              {"../up.dds", "outside the roots", "", "up"},
              {"TEXTURES/ROCK.DDS", "case mismatch", "mod/textures/Rock.dds", "rock"},
              {"common/tree.dds", "case mismatch", "game/Common/Tree.dds", "tree"},
              {"line\r\nbreak\t\xEE\xBE\x80.dds", "missing", "", "break"},
              {"textures/GONE\xFF.dds", "missing", "", "gone"}}},
            {"meshes/c.skinnedMesh",
             {{"Common/Tree.dds", nullptr, "", "tree"},
              {"..\\up.dds", "outside the roots", "", "up"},
              {"textures/rock.dds", "case mismatch", "mod/textures/Rock.dds", "rock"}}},
        };
        for (const MeshReferences& mesh : meshes) {
            std::vector<std::string> names;
            for (const Reference& texture : mesh.textures) names.push_back(texture.name);
            // The kind written has to fit the file's extension. Anything that is neither
            // bundledMesh nor skinnedMesh is taken as a static mesh.
            const MeshKind kind = mesh.path.ends_with("bundledMesh")   ? MeshKind::BundledMesh
                                  : mesh.path.ends_with("skinnedMesh") ? MeshKind::SkinnedMesh
                                                                       : MeshKind::StaticMesh;
            writeMesh(dir.path() / pathFromBytes(mesh.path), meshNaming(kind, names));
        }
    }

    // The rows the report must give: per real file in the order first met,
    // its references in walk order (meshNaming's two materials).
    std::vector<Row> expectedRows() const {
        // files keeps the order in which the real files first give a problem, and rows keeps every
        // problem row in walk order beside the key of its file. The last loop joins the two.
        std::vector<std::string> files;
        std::vector<std::pair<std::string, Row>> rows;
        for (const MeshReferences& mesh : meshes) {
            // The same rounding down as in meshNaming. The first mesh has five textures, so half
            // is 2: "Textures\A,B.dds" at position 2 is expected in material 1 at index 0.
            const std::size_t half = mesh.textures.size() / 2;
            for (std::size_t i = 0; i < mesh.textures.size(); ++i) {
                const Reference& texture = mesh.textures[i];
                // An exact reference is skipped before its file is noted, so it neither gives a
                // row nor fixes the file's place in the order.
                if (texture.status == nullptr) continue;
                // files holds std::string, so the keys are compared by their text and not by the
                // address of the literal.
                if (std::find(files.begin(), files.end(), texture.file) == files.end()) files.push_back(texture.file);
                const std::string foundAs = texture.foundAs.empty() ? "" : systemSeparators(texture.foundAs);
                // The mesh path is changed to the system's separator because the tool prints the
                // path it walked, while the texture name stays as written. Geom and lod are "0" in
                // each row, as meshNaming makes one of each.
                rows.push_back({texture.file,
                                {texture.status, texture.name, foundAs, systemSeparators(mesh.path), "0", "0",
                                 i < half ? "0" : "1", std::to_string(i < half ? i : i - half)}});
            }
        }
        // Goes through all rows once for each file, which groups them and keeps the walk order
        // within a group. The three "rock" rows, one from each mesh, come first, then the two
        // "gone" rows, although other rows lay between them in the walk.
        std::vector<Row> ordered;
        for (const std::string& file : files)
            for (const auto& [rowFile, row] : rows)
                if (rowFile == file) ordered.push_back(row);
        return ordered;
    }

    // The options go between the fixed roots and the path, so a test passes only what it varies.
    ToolRun check(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"-checkTextures", "--root", "mod", "--root", "game"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("meshes");
        return runTool(args, {}, dir.path().string());
    }

    TempDir dir;
    std::vector<MeshReferences> meshes;
};

TEST_F(TextureRows, AreTheSameBytesAtAnyThreadCountAndTheBomComesFirst) {
    for (const char* format : {"csv", "jsonl"}) {
        // The run with one thread sets the standard that the run with eight is compared with, byte
        // for byte.
        const ToolRun one = check({"--format", format, "-j", "1"});
        EXPECT_EQ(one.exitCode, 1) << one.errors;
        EXPECT_EQ(one.errors, "");
        EXPECT_EQ(check({"--format", format, "-j", "8"}).outputBytes, one.outputBytes) << format;
        if (std::string_view(format) == "csv") {
            EXPECT_TRUE(one.outputBytes.starts_with("status,path,found_as,mesh,geom,lod,material,index\r\n"));
            // The mark must be the sole difference: three bytes in front of the header, and
            // everything after them as without --bom.
            EXPECT_EQ(check({"--bom", "--format=csv"}).outputBytes, "\xEF\xBB\xBF" + one.outputBytes);
        }
    }
}

TEST_F(TextureRows, AllFoundGivesTheHeaderAloneAndZero) {
    // Without mod as a root even "textures/rock.dds" is missing, so this mesh shows the failing
    // side before the clean one is tried.
    const ToolRun run = runTool({"-checkTextures", "--root", "game", "--format", "csv", "meshes/c.skinnedMesh"}, {},
                                dir.path().string());
    EXPECT_EQ(run.exitCode, 1);  // "..\\up.dds" and "textures/rock.dds" are problems under game alone
    testing::writeBytes(dir.file("clean.staticMesh"),
                        testing::buildMesh(meshNaming(MeshKind::StaticMesh, {"Common/Tree.dds"})).bytes);
    const ToolRun clean =
        runTool({"-checkTextures", "--root", "game", "--format", "csv", "clean.staticMesh"}, {}, dir.path().string());
    EXPECT_EQ(clean.exitCode, 0) << clean.errors;
    // The CSV keeps its header when there is no row, so a reader still learns the columns. JSON
    // lines have no header, and with no problem that output is empty.
    EXPECT_EQ(clean.outputBytes, "status,path,found_as,mesh,geom,lod,material,index\r\n");
    const ToolRun json =
        runTool({"-checkTextures", "--root", "game", "--format", "jsonl", "clean.staticMesh"}, {}, dir.path().string());
    EXPECT_EQ(json.exitCode, 0) << json.errors;
    EXPECT_EQ(json.outputBytes, "");
}

// The page's data holds every reference the CSV rows give, grouped as they
// are, and its bytes are the same at any number of threads.
TEST_F(TextureRows, PageDataHoldsEveryReferenceOfTheRows) {
    const ToolRun one = check({"--format", "html", "-j", "1"});
    EXPECT_EQ(one.exitCode, 1) << one.errors;
    EXPECT_EQ(one.errors, "");
    // Compared as whole pages, so the markup around the data may not differ between the two runs
    // either.
    EXPECT_EQ(check({"--format", "html", "-j", "8"}).outputBytes, one.outputBytes);
    const std::optional<std::string> data = testing::reportPageData(one.outputBytes);
    ASSERT_TRUE(data.has_value()) << one.outputBytes.substr(0, 400);
    const std::optional<testing::JsonValue> page = testing::readJson(*data);
    ASSERT_TRUE(page.has_value()) << "not JSON: " << data->substr(0, 400);
    // A JSON string cannot carry bytes that are not UTF-8, so they are listed in a replacement
    // form; this turns such a string back into the bytes the mesh or the file name holds.
    const auto text = [](const testing::JsonValue& value) { return testing::bytesOfListedString(value.string); };
    std::vector<Row> rows;
    // The page stores each mesh path in one list, and the references point into it by index.
    const testing::JsonValue& meshNames = *page->member("meshes");
    for (const testing::JsonValue& problem : page->member("problems")->array) {
        // The code below relies on the layout of a problem: 0 is the status, 1 the spellings, 2
        // the places it was found at, and 4 the references. The size is asserted first, so the
        // fixed indexes cannot run past the end.
        ASSERT_EQ(problem.array.size(), 5u);
        const testing::JsonValue& spellings = problem.array[1];
        const testing::JsonValue& foundAs = problem.array[2];
        for (const testing::JsonValue& reference : problem.array[4].array) {
            // A reference holds six numbers: the index of its mesh, the index of its spelling
            // within this problem, then geom, lod, material and index.
            ASSERT_EQ(reference.array.size(), 6u);
            const auto at = [&](std::size_t i) { return std::stoul(reference.array[i].number); };
            // Builds the row in the column order of the CSV. The two looked-up indexes go through
            // at(), so a wrong index throws and fails the test instead of reading outside the
            // list.
            rows.push_back({text(problem.array[0]), text(spellings.array.at(at(1))),
                            foundAs.array.empty() ? "" : text(foundAs.array[0]), text(meshNames.array.at(at(0))),
                            reference.array[2].number, reference.array[3].number, reference.array[4].number,
                            reference.array[5].number});
        }
    }
    // Vectors are compared with their order, so the page must group and sort its problems as the
    // rows do, not merely hold the same ones.
    EXPECT_EQ(rows, expectedRows());
    const testing::JsonValue& summary = *page->member("summary");
    EXPECT_EQ(summary.member("meshesRead")->number, "3");
    // Counts the exact references too: 5 + 6 + 3 over the three meshes, more than the rows listed.
    EXPECT_EQ(summary.member("references")->number, "14");
}

#if !defined(_WIN32)
// Python's own csv and json modules read the reports from the tool and give
// every field as the hex of its bytes: the CSV rows, then the JSON lines'
// objects, which must be strict UTF-8 with their keys in order (the bytes
// that are not UTF-8 as -listMaterials gives them).
constexpr const char pythonReader[] = R"(
import csv, io, json, subprocess, sys
tool = sys.argv[1]
def run(*args):
    done = subprocess.run([tool, '-checkTextures', '--root', 'mod', '--root', 'game', *args, 'meshes'],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout
def hexed(fields):
    return ' '.join(f.hex() for f in fields)
def listed(text):
    if any(0xD800 <= ord(c) <= 0xDFFF for c in text): raise ValueError('a lone surrogate')
    return b''.join(bytes([ord(c) - 0xEF00]) if 0xEF80 <= ord(c) <= 0xEFFF else c.encode('utf-8') for c in text)
keys = ['status', 'path', 'found_as', 'mesh', 'geom', 'lod', 'material', 'index']
rows = list(csv.reader(io.StringIO(run('--format', 'csv', '-j', '4').decode('latin-1'), newline=''), strict=True))
if rows[0] != keys: raise ValueError('header: %r' % rows[0])
print('CSV')
for row in rows[1:]:
    print(hexed(f.encode('latin-1') for f in row))
print('JSON')
for line in run('--format', 'jsonl').split(b'\n')[:-1]:
    pairs = json.loads(line.decode('utf-8', errors='strict'), object_pairs_hook=lambda p: p)
    if [k for k, v in pairs] != keys: raise ValueError('members: %r' % pairs)
    print(hexed(listed(v) if isinstance(v, str) else str(v).encode() for k, v in pairs))
)";

TEST_F(TextureRows, PythonsCsvAndJsonModulesReadBackEveryReferenceOfTheTree) {
    // The command is written for a POSIX shell, which is one reason why this test is left out on
    // Windows. Where python3 is absent or cannot load the modules, the test is skipped, not
    // failed.
    if (std::system("python3 -c 'import csv, json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
    // Python is the command started, and the script takes the tool's path from its first argument.
    // The script runs the tool itself, in this same folder, so the relative roots and "meshes"
    // still fit.
    const ToolRun run = runTool({}, {"python3", "-c", pythonReader}, dir.path().string());
    // A wrong header, keys out of order, a lone surrogate or output that is not strict UTF-8
    // raises an exception in the script, and Python then ends with a code other than 0.
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::string rows;
    for (const Row& row : expectedRows()) rows += testing::hexOfFields(row);
    // Both formats must give the same rows. Hex keeps a line break inside a name from looking like
    // the end of a row. The script reads the CSV as Latin-1, where a byte is one character, and
    // turns U+EF80 to U+EFFF in the JSON back into single bytes. A name that really holds U+EF80
    // must therefore be written as three such characters to come back as its three bytes.
    EXPECT_EQ(run.output, "CSV\n" + rows + "JSON\n" + rows);
}
#endif

// ---------------------------------------------------------------------------
// --fix-case: every case mismatch rewritten to the spelling on disk.

class FixCase : public ::testing::Test {
protected:
    // Builds the same tree twice. The tool fixes "fixed" itself, while "applied" is either edited
    // by way of the exported text or left alone as a source of the original bytes.
    void SetUp() override {
        for (const fs::path& folder : {fixedTree(), appliedTree()}) {
            for (const char* file : {"mod/Textures/Rock.dds", "mod/Textures/Wall_N.dds", "game/Common/Tree.dds",
                                     "mod/Textures/St\u00e4dte/Mauer.dds"})
                writeFile(folder / pathFromBytes(file));
            for (const auto& [name, textures] : meshes())
                writeMesh(folder / "meshes" / name, meshNaming(kindOf(name), textures));
#if !defined(_WIN32)
            // On a case-sensitive disk this makes mod/textures a second folder beside
            // mod/Textures. "textures/wall_n.dds" then has a folder with exactly its own name that
            // does not hold the file, so the search has to look in both.
            writeFile(folder / "mod" / "textures" / "Dup.dds");  // two files differing in case only
            writeFile(folder / "mod" / "textures" / "dup.DDS");
#endif
        }
    }

    // The counts expected further down come from this list. a.staticMesh has three references to
    // fix, b.bundledMesh one and c.skinnedMesh one: 5 in 3 meshes. There are 11 references in all,
    // or 12 with d.staticMesh.
    static std::vector<std::pair<std::string, std::vector<std::string>>> meshes() {
        std::vector<std::pair<std::string, std::vector<std::string>>> all = {
            {"a.staticMesh",
             {"textures\\rock.dds", "textures/missing.dds", "TEXTURES/ROCK.DDS", "textures/wall_n.dds"}},
            {"b.bundledMesh", {"Textures/Rock.dds", "../out.dds", "common\\TREE.dds", "Common/Tree.dds"}},
            {"c.skinnedMesh", {"Textures/Rock.dds", "textures/missing.dds", "textures/st\u00e4dte/MAUER.dds"}},
        };
#if !defined(_WIN32)
        // A mesh of its own for the ambiguous name, so that one mesh has a mismatch and yet
        // nothing that can be fixed.
        all.push_back({"d.staticMesh", { "textures/DUP.dds" }});
#endif
        return all;
    }

    // What each spelling becomes: the file's own path below its root, with
    // the reference's separator.
    static std::string fixed(const std::string& name) {
        static const std::map<std::string, std::string> fixes = {
            {"textures\\rock.dds", "Textures\\Rock.dds"},
            {"TEXTURES/ROCK.DDS", "Textures/Rock.dds"},
            {"textures/wall_n.dds", "Textures/Wall_N.dds"},
            {"common\\TREE.dds", "Common\\Tree.dds"},
            {"textures/st\u00e4dte/MAUER.dds", "Textures/St\u00e4dte/Mauer.dds"},
        };
        const auto it = fixes.find(name);
        // A name without an entry stays as it is: it is already exact, or it is missing, outside
        // the roots or ambiguous, and so has no single spelling to take.
        return it == fixes.end() ? name : it->second;
    }

    static MeshKind kindOf(const std::string& name) {
        return name.ends_with("bundledMesh")   ? MeshKind::BundledMesh
               : name.ends_with("skinnedMesh") ? MeshKind::SkinnedMesh
                                               : MeshKind::StaticMesh;
    }

    fs::path fixedTree() const { return dir.path() / "fixed"; }
    fs::path appliedTree() const { return dir.path() / "applied"; }

    // Takes the arguments by value because it adds to them: the roots in front and the path at the
    // end. The chosen tree is the working folder, so one call touches that tree alone.
    ToolRun inTree(const fs::path& tree, std::vector<std::string> args) {
        args.insert(args.begin(), {"-checkTextures", "--root", "mod", "--root", "game"});
        args.push_back("meshes");
        return runTool(args, {}, tree.string());
    }

    // Records the bytes of each regular file under its path. Comparing two such maps shows a
    // changed file and also one that was added or removed, such as a temporary file left behind.
    std::map<std::string, std::vector<std::uint8_t>> filesOf(const fs::path& tree) const {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            if (entry.is_regular_file()) files[entry.path().string()] = testing::readBytes(entry.path().string());
        return files;
    }

    TempDir dir;
};

// What is left after the fixes, real or dry.
std::string leftReport() {
    // The dry run, the real run and a later plain check must all end with this text. Both problems
    // here are beyond a change of letter case, and "textures/missing.dds" is named by the first
    // and the third mesh.
    const std::string a = meshPath(fs::path("meshes") / "a.staticMesh");
    const std::string b = meshPath(fs::path("meshes") / "b.bundledMesh");
    std::string report =
        "[missing] textures/missing.dds\n"
        "  references: 2, meshes: 2, first in: " +
        a +
        "\n"
        "[outside the roots] ../out.dds\n"
        "  references: 1, meshes: 1, first in: " +
        b + "\n";
#if defined(_WIN32)
    // Six paths: Rock, Wall_N, Tree and Mauer are now found, beside the missing one and the
    // outside one.
    return report +
           "Texture summary: meshes read 3, not read 0; references 11; paths 6: found 4, case mismatches 0, "
           "missing 1, outside the roots 1; empty texture slots 0\n";
#else
    // The ambiguous file is a seventh path and stays a mismatch, as two files on disk fit the name
    // equally well. It stands last because its mesh is walked last.
    return report +
           "[case mismatch] textures/DUP.dds\n"
           "  found as: mod/textures/Dup.dds\n"
           "  found as: mod/textures/dup.DDS\n"
           "  ambiguous: on disk in 2 letter cases\n"
           "  references: 1, meshes: 1, first in: " +
           meshPath(fs::path("meshes") / "d.staticMesh") +
           "\n"
           "Texture summary: meshes read 4, not read 0; references 12; paths 7: found 4, case mismatches 1, "
           "missing 1, outside the roots 1; empty texture slots 0\n";
#endif
}

#if defined(_WIN32)
// The end of the fix summary; the tests put the number of meshes in front. Nothing is unchanged or
// ambiguous here, because d.staticMesh is not made on Windows.
constexpr const char* fixCounts = "unchanged 0, failed 0; references fixed 5, ambiguous 0\n";
constexpr const char* dryFixCounts = "unchanged 0, failed 0; references that would be fixed 5, ambiguous 0\n";
#else
// The one unchanged mesh and the one ambiguous reference are both d.staticMesh's.
constexpr const char* fixCounts = "unchanged 1, failed 0; references fixed 5, ambiguous 1\n";
constexpr const char* dryFixCounts = "unchanged 1, failed 0; references that would be fixed 5, ambiguous 1\n";
#endif

TEST_F(FixCase, DryRunWritesNothingAndReportsWhatWouldBeLeft) {
    // Taken before the run, and of the whole tree with its textures, so a write anywhere in it
    // would show.
    const auto before = filesOf(fixedTree());
    const ToolRun run = inTree(fixedTree(), {"--fix-case", "-n", "-j", "1"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(filesOf(fixedTree()), before);
    const std::string summary = std::string("Fix summary: meshes that would be fixed 3, ") + dryFixCounts;
    // Has to stop the test when the summary is absent: the next line computes a position from the
    // same search, and npos plus the length would wrap round to a meaningless one.
    ASSERT_NE(run.output.find(summary), std::string::npos) << run.output;
    // Everything after the summary must match, so a dry run reports what would remain after the
    // fixes, with no mismatch for names that are in fact still wrong on disk.
    EXPECT_EQ(run.output.substr(run.output.find(summary) + summary.size()), leftReport());
    EXPECT_NE(run.output.find("[would fix] " + meshPath(fs::path("meshes") / "a.staticMesh") + "\n"),
              std::string::npos);
    EXPECT_EQ(run.output.find("[fixed]"), std::string::npos);
}

TEST_F(FixCase, GivesTheBytesOfExportEditAndApplyAndLeavesOnlyWhatItCannotFix) {
    // The long way: export, edit each texture line as the fixes say, apply.
    ASSERT_EQ(runTool({"-getMaterials", "meshes"}, {}, appliedTree().string()).exitCode, 0);
    for (const auto& [name, textures] : meshes()) {
        // The export puts the text of a mesh beside it with ".txt" added, and -applyMaterials
        // picks it up from there.
        const std::string text = (appliedTree() / "meshes" / (name + ".txt")).string();
        std::string edited;
        std::istringstream lines(testing::readText(text));
        for (std::string line; std::getline(lines, line);) {
            const std::string key = "   Texture: ";
            // getline takes off the "\n" but leaves a "\r". That has to come off before the name
            // is looked up, or no entry would match, and it is put back afterwards so that the
            // line ends stay as they were.
            const std::string end = line.ends_with('\r') ? "\r\n" : "\n";  // a text written in text mode
            if (end.size() == 2) line.pop_back();
            // Only the part after the label is looked up and replaced, so every other line goes
            // back with its text unchanged.
            if (line.starts_with(key)) line = key + fixed(line.substr(key.size()));
            edited += line + end;
        }
        testing::writeText(text, edited);
    }
    ASSERT_EQ(runTool({"-applyMaterials", "meshes"}, {}, appliedTree().string()).exitCode, 0);

    const ToolRun run = inTree(fixedTree(), {"--fix-case", "-j", "4"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    const std::string summary = std::string("Fix summary: meshes fixed 3, ") + fixCounts;
    ASSERT_NE(run.output.find(summary), std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(run.output.find(summary) + summary.size()), leftReport());
    for (const char* mesh : {"a.staticMesh", "b.bundledMesh", "c.skinnedMesh"})
        EXPECT_NE(run.output.find("[fixed] " + meshPath(fs::path("meshes") / mesh) + "\n"), std::string::npos) << mesh;
    // Includes d.staticMesh where it exists: applying its unedited text must give the same bytes
    // as the fix leaves there.
    for (const auto& [name, textures] : meshes())
        EXPECT_EQ(testing::readBytes((fixedTree() / "meshes" / name).string()),
                  testing::readBytes((appliedTree() / "meshes" / name).string()))
            << name;

    // Checked again: only what cannot be fixed is left, as it was.
    const ToolRun again = inTree(fixedTree(), {});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.output, leftReport());
}

TEST_F(FixCase, BackupKeepsTheOldBytesOfEachMeshFixedAlone) {
    // "kept" is relative to the working folder and lies beside "meshes", not in it, so the walk
    // does not meet the copies.
    const ToolRun run = inTree(fixedTree(), {"--fix-case", "-q", "--backup", "kept"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    // The copies keep their place below the folder given, so meshes/a.staticMesh is found as
    // kept/a.staticMesh.
    for (const char* fixedMesh : {"a.staticMesh", "b.bundledMesh", "c.skinnedMesh"})
        EXPECT_EQ(testing::readBytes((fixedTree() / "kept" / fixedMesh).string()),
                  testing::readBytes((appliedTree() / "meshes" / fixedMesh).string()))
            << fixedMesh;  // the applied tree is untouched here: the original bytes
    EXPECT_TRUE(fs::exists(fixedTree() / "kept" / "morvMaterials-backup.tsv"));
#if !defined(_WIN32)
    EXPECT_FALSE(fs::exists(fixedTree() / "kept" / "d.staticMesh"));  // its one mismatch is ambiguous: left alone
#endif
}

TEST_F(FixCase, QuietTellsOnlyTheSummaryAndWhatIsLeft) {
    const ToolRun run = inTree(fixedTree(), {"--fix-case", "-q"});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    // Compares the whole output, so any "[fixed]" line would fail the test. The problems that
    // remain are still listed, as -q silences only the lines about each mesh.
    EXPECT_EQ(run.output, std::string("Fix summary: meshes fixed 3, ") + fixCounts + leftReport());
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;  // after -checkTextures, in the fixture's folder
    int status;
    const char* detail;
};

// Adds the parameter through WithParamInterface because CheckTextures already derives from Test;
// TestWithParam would bring in a second Test base.
class CheckTexturesStatus : public CheckTextures, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CheckTexturesStatus, EndsAsDocumented) {
    const ToolRun run = check(GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().status) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().detail), std::string::npos) << run.errors;
    // Status 2 means that the command line was refused, so nothing may have reached standard
    // output. With 1 the check did run, and its output is not looked at here.
    if (GetParam().status == 2) {
        EXPECT_EQ(run.output, "");
    }
}

// The cases mark the line between 2 and 1: wrong options, or a root that is not a folder, end with
// 2, while a path that does not exist or a folder without meshes ends with 1. In PathMissing the
// folder "good" has no problem of its own, so the 1 comes from "gone" alone.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CheckTexturesStatus,
    ::testing::Values(
        StatusCase{"NoRoot", {"good"}, 2, "usage: morvMaterials -checkTextures"},
        StatusCase{"RootWithoutValue", {"good", "--root"}, 2, "needs a value"},
        StatusCase{"RootIsAFile", {"--root", "outside.dds", "good"}, 2, "outside.dds: --root is not a folder"},
        StatusCase{"RootMissing", {"--root", "nowhere", "good"}, 2, "nowhere: --root is not a folder"},
        StatusCase{"UnknownOption", {"--root", "mod", "-x", "good"}, 2, "unknown option \"-x\""},
        StatusCase{"UnknownFormat",
                   {"--root", "mod", "--format", "xml", "good"},
                   2,
                   "--format takes text, csv, jsonl or html"},
        StatusCase{"BomWithText", {"--root", "mod", "--bom", "good"}, 2, "--bom goes with --format csv only"},
        StatusCase{"BomWithJsonLines", {"--root", "mod", "--format=jsonl", "--bom", "good"}, 2, "--bom goes with"},
        StatusCase{
            "DryRunWithoutFixCase", {"--root", "mod", "-n", "good"}, 2, "-n, -q and --backup go with --fix-case only"},
        StatusCase{"QuietWithoutFixCase",
                   {"--root", "mod", "--quiet", "good"},
                   2,
                   "-n, -q and --backup go with --fix-case only"},
        StatusCase{"BackupWithoutFixCase", {"--root", "mod", "--backup", "kept", "good"}, 2, "go with --fix-case only"},
        StatusCase{"FixCaseAsCsv",
                   {"--root", "mod", "--fix-case", "--format", "csv", "good"},
                   2,
                   "--fix-case reports in --format text only"},
        StatusCase{"CsvFormat", {"--root", "mod", "--root", "game", "--format", "csv", "good"}, 0, ""},
        StatusCase{"NoPath", {"--root", "mod"}, 2, "usage: morvMaterials -checkTextures"},
        StatusCase{
            "PathMissing", {"--root", "mod", "--root", "game", "good", "gone"}, 1, "gone: no such file or folder"},
        StatusCase{"NoMeshFound", {"--root", "mod", "mod"}, 1, "no mesh file found"}),
    testing::CaseName());

}  // namespace
}  // namespace morv
