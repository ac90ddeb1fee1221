// -listMaterials as a script reads it: every CSV row and every JSON line,
// read back with strict readers written from the standards, must give the
// names, types and counts of the meshes byte for byte, in walk order, the
// same at any number of threads; a damaged mesh gets a detail line and no
// rows. And the encoding rules of names one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reports/listing_encoding.h"
#include "reports/report_page.h"
#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/strict_readers.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::bytesOfListedString;
using testing::JsonValue;
using testing::MeshDesc;
using testing::runTool;
using testing::TempDir;
using testing::ToolRun;

using Row = std::vector<std::string>;  // mesh, geom, lod, material, field, index, value

// Names that a listing must carry unchanged: separators and quotes of both
// forms, blanks where readers trim, printf's %, line breaks, control bytes,
// and bytes 0x80-0xFF as UTF-8, as broken UTF-8 and as an 8-bit code page.
const std::vector<std::string> hardNames = {
    "",
    "plain.fx",
    "a,b",
    "say \"hi\"",
    "\"",
    "  leading blanks",
    "trailing blank ",
    "\ttab first",
    "100% %s %n %%",
    "line\nbreak",
    "carriage\rreturn\r\n",
    "back\\slash\\",
    std::string("esc \x1B[31m del \x7F bell \x07", 19),
    "\xC3\xBC ber \xE7\xAE\xB1 \xF0\x9F\x98\x80",        // UTF-8 of 2, 3 and 4 bytes
    "\x80\xFF\xFE latin \xE9t\xE9",                      // bytes of no UTF-8 sequence
    "\xC0\xAF overlong \xE0\x80\xAF",                    // overlong forms
    "\xED\xA0\x80 surrogate \xF4\x90\x80\x80 too high",  // not characters
    "\xC3 cut \xE7\xAE",                                 // sequences cut short
    "\xEE\xBE\x80 and \xEE\xBF\xBF",                     // U+EF80 and U+EFFF themselves
    "=cmd|' /C calc'!A0",
    "</script><script>alert(1)</script> <!-- &amp; -->",  // markup, for the page
};

// ---------------------------------------------------------------------------
// The encoding of one name.

TEST(ListingEncoding, EveryNameComesBackFromAStrictReaderByteForByte) {
    // Each name goes through both encoders and back through a reader that accepts only well-formed
    // input, so a wrong escape shows either as a failed parse or as changed bytes.
    for (const std::string& name : hardNames) {
        std::string json;
        appendJsonString(json, name);
        const std::optional<JsonValue> read = testing::readJson(json);
        ASSERT_TRUE(read.has_value()) << "not valid JSON: " << json;
        ASSERT_EQ(read->kind, JsonValue::Kind::String);
        // Bytes that form no UTF-8 character travel as characters from U+EF80 to U+EFFF, so the
        // parsed string is not the name yet; bytesOfListedString has to turn those characters back
        // into single bytes before the comparison.
        EXPECT_EQ(bytesOfListedString(read->string), name) << json;

        // The neighbours x and y catch a field that breaks out of its place: an unquoted comma
        // would give a fourth field, and an unquoted line break a second record.
        std::string csv = "x,";
        appendCsvField(csv, name);
        csv.append(",y\r\n");
        const auto records = testing::readCsv(csv);
        ASSERT_TRUE(records.has_value()) << "not RFC 4180: " << csv;
        ASSERT_EQ(records->size(), 1u) << csv;
        EXPECT_EQ((*records)[0], (Row{"x", name, "y"})) << csv;
    }
}

TEST(ListingEncoding, JsonKeepsCharactersAndWritesOtherBytesAsTheirOwnCharacters) {
    // The encoder appends to what it is given and writes the surrounding quotes itself, so
    // starting from an empty string leaves exactly one JSON string literal.
    const auto json = [](const std::string& name) {
        std::string out;
        appendJsonString(out, name);
        return out;
    };
    EXPECT_EQ(json("\xC3\xBC"), "\"\xC3\xBC\"");  // a character stays itself
    // A byte outside any UTF-8 sequence becomes the character 0xEF00 plus the byte: 0x80 gives
    // U+EF80, and 0xFF on the next line gives U+EFFF.
    EXPECT_EQ(json("a\x80z"), "\"a\\uEF80z\"");
    EXPECT_EQ(json("\xFF"), "\"\\uEFFF\"");
    EXPECT_EQ(json("\xE7\xAE"), "\"\\uEFE7\\uEFAE\"");             // each byte of a cut sequence
    // These three bytes are valid UTF-8, but kept as one character they would read back as the
    // single byte 0x80. Escaping each of them keeps the mapping reversible: EE, BE and 80 become
    // U+EFEE, U+EFBE and U+EF80.
    EXPECT_EQ(json("\xEE\xBE\x80"), "\"\\uEFEE\\uEFBE\\uEF80\"");  // U+EF80 itself, byte by byte
    EXPECT_EQ(json("\"\\\n\x01\x7F"), "\"\\\"\\\\\\n\\u0001\\u007F\"");
}

TEST(ListingEncoding, CsvQuotesOnlyWhatNeedsIt) {
    const auto csv = [](const std::string& name) {
        std::string out;
        appendCsvField(out, name);
        return out;
    };
    EXPECT_EQ(csv("textures/a b.dds"), "textures/a b.dds");
    // CSV has no escape for a byte above 0x7F, so the byte passes through raw and does not by
    // itself cause quoting.
    EXPECT_EQ(csv("100%\x80"), "100%\x80");
    EXPECT_EQ(csv("a,b"), "\"a,b\"");
    // Quotes inside a quoted field are doubled, so the closing one can be told apart: the two
    // quotes around hi become four, plus the outer pair.
    EXPECT_EQ(csv("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A comma, a quote or a line break must be quoted for the row to parse at all; a blank or tab
    // at either end is quoted so that a trimming reader keeps it. The blank inside "a b.dds" above
    // needs no quotes.
    EXPECT_EQ(csv(" lead"), "\" lead\"");
    EXPECT_EQ(csv("end\t"), "\"end\t\"");
    EXPECT_EQ(csv("a\nb"), "\"a\nb\"");
}

// ---------------------------------------------------------------------------
// A tree of meshes listed whole.

MeshDesc hardNamesMesh(MeshKind kind, std::uint32_t version, std::size_t first) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    // Only the first geom gets materials. The second has a level but nothing in it, so it must
    // pass through the tool without adding a row.
    desc.geoms.resize(2);
    desc.geoms[0].levels.resize(2);
    // The start differs from mesh to mesh, so the same name lands in different fields. One level
    // takes 12 names (1+2+3 textures, 3 shaders, 3 techniques) and two levels take 24, more than
    // the 21 in the list, so each mesh uses every name at least once.
    std::size_t n = first;
    const auto next = [&] { return hardNames[n++ % hardNames.size()]; };
    for (testing::LevelDesc& level : desc.geoms[0].levels) {
        for (int m = 0; m < 3; ++m) {
            // Materials get one, two and three textures in turn, so the texture index is tested
            // beyond 0.
            std::vector<std::string> textures(static_cast<std::size_t>(m + 1));
            for (std::string& t : textures) t = next();
            // Shader and technique are drawn in statements of their own because each call moves
            // the counter on, and C++ does not fix the order in which function arguments are
            // evaluated. Drawn inside the call below, they could swap between compilers.
            std::string shader = next();
            std::string technique = next();
            // Types come out as -7, 993 and 1993, so a lost sign or a cut number would show in the
            // listing; a skinned mesh gets 0 throughout.
            level.materials.push_back(
                testing::materialOf(kind == MeshKind::SkinnedMesh ? 0 : m * 1000 - 7, shader, technique, textures));
        }
    }
    // A name stored with a NUL is listed up to it.
    desc.geoms[0].levels[0].materials[0].textures.push_back(std::string("cut\0here", 8));
    desc.geoms[1].levels.resize(1);  // a level without materials
    return desc;
}

// The tool runs inside the temporary folder and is given the relative path "tree", so each path it
// prints begins with that and not with the temporary folder's own name.
std::string meshPath(const fs::path& relative) { return (fs::path("tree") / relative).string(); }

// A mesh file and the description it is built from. The description yields both the bytes on disk
// and the expected rows, so the two cannot drift apart.
struct TreeMesh {
    fs::path relative;
    MeshDesc desc;
};

// Builds a folder tree of meshes and, from their descriptions, the rows that a listing must give.
// The tests turn each output format back into the same seven-field rows and compare them with this
// one list, so the order of "listed" must stay the walk order.
class ListMaterialsTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Walk order: each folder's files by name, then its folders by name.
        listed = {
            {"a_hard.staticMesh", hardNamesMesh(MeshKind::StaticMesh, 11, 0)},
            {"b_hard.skinnedMesh", hardNamesMesh(MeshKind::SkinnedMesh, 10, 5)},
        };
        // Kept out of "listed" on purpose: no rows are expected for it, and its path is what the
        // error checks look for. By name it falls between the good meshes, so the walk has to
        // carry on past it.
        damaged = meshPath("c_damaged.bundledMesh");
        std::vector<TreeMesh> below;
        // Every pass adds one mesh, so the seeds are 1 to 24 on each run.
        for (std::uint64_t seed = 1; below.size() < 24; ++seed) {
            testing::Entropy entropy(seed);
            MeshDesc desc = testing::randomRoundTripMesh(entropy);
            // Counting from 100 keeps the numbers at three digits, m100 to m123, so that order by
            // name equals order of creation. With plain numbers m10 would sort before m9 and the
            // expected order would be wrong.
            const std::string name = "m" + std::to_string(100 + below.size()) + testing::extensionOf(desc.kind);
            below.push_back({fs::path("models") / name, desc});
        }
        listed.insert(listed.end(), below.begin(), below.end());
        // The folder z comes last because a folder's own files are walked before its subfolders.
        listed.push_back({fs::path("models") / "z" / "d_hard.bundledMesh", hardNamesMesh(MeshKind::BundledMesh, 4, 9)});

        for (const TreeMesh& mesh : listed) {
            const fs::path path = dir.path() / "tree" / mesh.relative;
            // Parent folders must exist before the write; this also makes "tree" itself, which the
            // damaged mesh and the text file below rely on.
            fs::create_directories(path.parent_path());
            testing::writeBytes(path.string(), testing::buildMesh(mesh.desc).bytes);
        }
        testing::BuiltMesh cut = testing::buildMesh(hardNamesMesh(MeshKind::BundledMesh, 10, 3));
        // Everything before the material section stays whole, so the file ends only once its
        // materials are being read.
        cut.bytes.resize(cut.materialSectionOffset + 30);  // inside its first material
        testing::writeBytes((dir.path() / damaged).string(), cut.bytes);
        // A file without a mesh extension must add no row; the row counts compared in the tests
        // would show one.
        testing::writeText((dir.path() / "tree" / "notes.txt").string(), "not a mesh\n");

        for (const TreeMesh& mesh : listed) {
            // The expected materials come from the description and not from running the tool, so a
            // reading mistake in the tool cannot hide in both sides of the comparison.
            const MaterialSet set = testing::expectedMaterials(mesh.desc);
            const std::string path = meshPath(mesh.relative);
            for (std::size_t g = 0; g < set.size(); ++g)
                for (std::size_t l = 0; l < set[g].size(); ++l)
                    for (std::size_t m = 0; m < set[g][l].size(); ++m) {
                        const Material& material = set[g][l][m];
                        const Row place = {path, std::to_string(g), std::to_string(l), std::to_string(m)};
                        // Only texture rows carry an index; the other fields leave that column
                        // empty. The helper copies the place, so each row holds its own full set
                        // of seven fields.
                        const auto row = [&](const char* field, std::string index, const std::string& value) {
                            Row r = place;
                            r.insert(r.end(), {field, std::move(index), value});
                            expectedRows.push_back(std::move(r));
                        };
                        // This order is part of the format: shader, technique, type, then the
                        // textures by index. A material with two textures therefore gives five
                        // rows.
                        row("shader", "", material.shader);
                        row("technique", "", material.technique);
                        row("type", "", std::to_string(material.type));
                        for (std::size_t t = 0; t < material.textures.size(); ++t)
                            row("texture", std::to_string(t), material.textures[t]);
                        ++expectedMaterials;
                    }
        }
        // Guards against comparing next to nothing. The three hard-name meshes bring 6 materials
        // each, 18 in all, so the random ones must supply the rest. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_GT(expectedMaterials, 100u);
    }

    // Runs the tool on the whole tree with the options placed before the path. The working folder
    // is the temporary one, which is what makes the paths match meshPath.
    ToolRun list(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"-listMaterials"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("tree");
        return runTool(args, {}, dir.path().string());
    }

    // The run failed for the damaged mesh alone, with its detail line.
    void expectOnlyTheDamagedMeshFailed(const ToolRun& run) {
        // One bad mesh turns the status to 1 although the other meshes are still listed; 2 is kept
        // for a command line that is refused.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("morvMaterials: " + damaged + ": "), std::string::npos) << run.errors;
        // Its one line; the others are the version warnings of the random meshes.
        std::size_t lines = 0;
        // Counts how often the path occurs in the error text, moving on one byte after each hit,
        // so a second message about the same mesh would fail the check.
        for (std::size_t at = run.errors.find(damaged); at != std::string::npos; at = run.errors.find(damaged, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << run.errors;
    }

    TempDir dir;
    std::vector<TreeMesh> listed;
    std::string damaged;
    // Seven fields to a row and no header row, in walk order; shared by the CSV, JSON, page and
    // Python tests.
    std::vector<Row> expectedRows;
    // Counted apart from the rows because JSON lines hold one object per material, however many
    // textures it has.
    std::size_t expectedMaterials = 0;
};

TEST_F(ListMaterialsTree, CsvRowsAreTheMeshesNamesInWalkOrderAtAnyThreadCount) {
    // The run on one thread is the reference: its content is checked in full, and the runs on more
    // threads then only need to equal it.
    const ToolRun one = list({"-j", "1"});
    expectOnlyTheDamagedMeshFailed(one);
    const auto records = testing::readCsv(one.outputBytes);
    ASSERT_TRUE(records.has_value()) << "not RFC 4180";
    ASSERT_FALSE(records->empty());
    EXPECT_EQ(records->front(), (Row{"mesh", "geom", "lod", "material", "field", "index", "value"}));
    // The header was checked above and is dropped here, so that row i lines up with
    // expectedRows[i].
    const std::vector<Row> rows(records->begin() + 1, records->end());
    ASSERT_EQ(rows.size(), expectedRows.size());
    // The assertion ends the test at the first difference; one missing row would otherwise report
    // every row after it as well.
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expectedRows[i]) << "row " << i + 1;

    for (const char* threads : {"8", "3"}) {
        const ToolRun many = list({"--jobs", threads});
        EXPECT_EQ(many.outputBytes, one.outputBytes) << "-j " << threads;
        // Error lines must keep their order too, whichever thread finishes first.
        EXPECT_EQ(many.errors, one.errors) << "-j " << threads;
        EXPECT_EQ(many.exitCode, 1);
    }
}

TEST_F(ListMaterialsTree, JsonLinesAreTheMeshesMaterialsInWalkOrderAtAnyThreadCount) {
    const ToolRun one = list({"--format", "jsonl", "-j1"});
    expectOnlyTheDamagedMeshFailed(one);
    std::vector<Row> rows;
    std::size_t lines = 0;
    const std::string& out = one.outputBytes;
    for (std::size_t at = 0; at < out.size(); ++lines) {
        // Splitting at raw line feeds is sound only because the encoder writes a line feed inside
        // a name as an escape; a raw one would cut an object in two and fail the parse below.
        const std::size_t end = out.find('\n', at);
        // This must stop the test: with no line end found, end + 1 would wrap round to 0 and the
        // loop would start over without end.
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::optional<JsonValue> object = testing::readJson(line);
        ASSERT_TRUE(object.has_value()) << "not JSON: " << line;
        ASSERT_EQ(object->kind, JsonValue::Kind::Object) << line;
        std::vector<std::string> keys;
        for (const auto& [key, value] : object->object) keys.push_back(key);
        // Checks presence and order at once. The lambdas below dereference member() without a test
        // of their own and rely on this having passed.
        ASSERT_EQ(keys, (std::vector<std::string>{"mesh", "geom", "lod", "material", "shader", "technique", "type",
                                                  "textures"}))
            << line;
        const auto text = [&](const char* key) {
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
            // be used in a lambda that returns one.
            EXPECT_EQ(object->member(key)->kind, JsonValue::Kind::String) << key;
            return bytesOfListedString(object->member(key)->string);
        };
        // Gives the number as text, so it is compared with the expected digits as written: -7 must
        // read "-7", not "-7.0".
        const auto number = [&](const char* key) {
            EXPECT_EQ(object->member(key)->kind, JsonValue::Kind::Number) << key;
            return object->member(key)->number;
        };
        // Rebuilds from the object the rows that the CSV would give, in the order used by SetUp,
        // so both formats are held to the same list.
        const Row place = {text("mesh"), number("geom"), number("lod"), number("material")};
        const auto row = [&](const char* field, std::string index, std::string value) {
            Row r = place;
            r.insert(r.end(), {field, std::move(index), std::move(value)});
            rows.push_back(std::move(r));
        };
        row("shader", "", text("shader"));
        row("technique", "", text("technique"));
        row("type", "", number("type"));
        const JsonValue& textures = *object->member("textures");
        ASSERT_EQ(textures.kind, JsonValue::Kind::Array);
        for (std::size_t t = 0; t < textures.array.size(); ++t) {
            ASSERT_EQ(textures.array[t].kind, JsonValue::Kind::String);
            row("texture", std::to_string(t), bytesOfListedString(textures.array[t].string));
        }
    }
    // One line to each material; a mesh or level without materials adds none.
    EXPECT_EQ(lines, expectedMaterials);
    ASSERT_EQ(rows.size(), expectedRows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expectedRows[i]) << "row " << i + 1;

    const ToolRun many = list({"-j", "8", "--format=jsonl"});
    EXPECT_EQ(many.outputBytes, one.outputBytes);
    EXPECT_EQ(many.errors, one.errors);
}

// The page's data gives every mesh's names as the CSV rows do, nothing in it
// can end its element, and its bytes are the same at any number of threads.
TEST_F(ListMaterialsTree, PageDataIsTheMeshesNamesInWalkOrderAtAnyThreadCount) {
    const ToolRun one = list({"--format", "html", "-j", "1"});
    expectOnlyTheDamagedMeshFailed(one);
    // Takes the JSON out of the page. A name with a closing script tag is among the hard names, so
    // data that did not escape it would end early here and fail to parse.
    const std::optional<std::string> data = testing::reportPageData(one.outputBytes);
    ASSERT_TRUE(data.has_value()) << one.outputBytes.substr(0, 400);
    const std::optional<JsonValue> meshes = testing::readJson(*data);
    ASSERT_TRUE(meshes.has_value()) << "not JSON: " << data->substr(0, 400);
    ASSERT_EQ(meshes->kind, JsonValue::Kind::Array);
    std::vector<Row> rows;
    std::size_t materials = 0;
    const auto text = [](const JsonValue& value) {
        EXPECT_EQ(value.kind, JsonValue::Kind::String);
        return bytesOfListedString(value.string);
    };
    // Each mesh is a pair of its path and its geoms; below that come levels, then materials, each
    // an array. No indices are written: the position in each array is the index, so an empty level
    // has to keep its place for later ones to be numbered right.
    for (const JsonValue& mesh : meshes->array) {
        ASSERT_EQ(mesh.array.size(), 2u);
        const std::string path = text(mesh.array[0]);
        const std::vector<JsonValue>& geoms = mesh.array[1].array;
        for (std::size_t g = 0; g < geoms.size(); ++g)
            for (std::size_t l = 0; l < geoms[g].array.size(); ++l)
                for (std::size_t m = 0; m < geoms[g].array[l].array.size(); ++m) {
                    const std::vector<JsonValue>& material = geoms[g].array[l].array[m].array;
                    // The four members are shader, technique, type and the array of textures, told
                    // apart by position alone.
                    ASSERT_EQ(material.size(), 4u);
                    const Row place = {path, std::to_string(g), std::to_string(l), std::to_string(m)};
                    const auto row = [&](const char* field, std::string index, std::string value) {
                        Row r = place;
                        r.insert(r.end(), {field, std::move(index), std::move(value)});
                        rows.push_back(std::move(r));
                    };
                    row("shader", "", text(material[0]));
                    row("technique", "", text(material[1]));
                    ASSERT_EQ(material[2].kind, JsonValue::Kind::Number);
                    row("type", "", material[2].number);
                    for (std::size_t t = 0; t < material[3].array.size(); ++t)
                        row("texture", std::to_string(t), text(material[3].array[t]));
                    ++materials;
                }
    }
    EXPECT_EQ(materials, expectedMaterials);
    ASSERT_EQ(rows.size(), expectedRows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expectedRows[i]) << "row " << i + 1;

    const ToolRun many = list({"-j", "8", "--format=html"});
    EXPECT_EQ(many.outputBytes, one.outputBytes);
    EXPECT_EQ(many.errors, one.errors);
}

// The whole page, byte for byte: the frame around the data, the same on
// every system.
TEST(ListMaterialsPage, IsTheFrameAroundTheMeshesData) {
    TempDir dir;
    testing::writeBytes(dir.file("crate.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    const ToolRun run = runTool({"-listMaterials", "--format", "html", "crate.staticMesh"}, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Reading the nesting: the first geom has two levels, with two materials and one; the second
    // has one level with one material, which has type -1 and an empty texture array.
    const std::string data =
        "[[\"crate.staticMesh\",[[[[\"plain.fx\",\"Opaque\",0,[\"crate/wood_c.tga\",\"crate/wood_n.tga\"]],"
        "[\"plain.fx\",\"Glass\",2,[\"crate/glass.tga\"]]],[[\"plain.fx\",\"Opaque\",0,[\"crate/wood_low.tga\"]]]],"
        "[[[\"shadow.fx\",\"Cast\",-1,[]]]]]]]";
    // Compared inside EXPECT_TRUE so that a failure prints the first 200 bytes and not two whole
    // pages.
    EXPECT_TRUE(run.outputBytes == reportPageStart(ReportPage::Materials) + data + reportPageEnd(ReportPage::Materials))
        << run.outputBytes.substr(0, 200);
}

TEST_F(ListMaterialsTree, BomPutsTheByteOrderMarkBeforeTheSameListing) {
    // Without --format the tool writes CSV, the one format that --bom goes with.
    const ToolRun plain = list({});
    const ToolRun marked = list({"--bom"});
    EXPECT_EQ(marked.exitCode, plain.exitCode);
    // The mark is three bytes at the very start, and nothing after it may change.
    EXPECT_EQ(marked.outputBytes, "\xEF\xBB\xBF" + plain.outputBytes);
}

#if !defined(_WIN32)
// Python's own csv and json modules, where python3 is installed (CI installs
// it): they read the listings from the tool and give every field as the hex
// of its bytes, CSV rows first, then the rows of the JSON lines, which must
// be strict UTF-8, hold no lone surrogate and give their members in order.
constexpr const char pythonReader[] = R"(
import csv, io, json, subprocess, sys
tool = sys.argv[1]
def run(*args):
    done = subprocess.run([tool, '-listMaterials', *args, 'tree'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout
def hexed(fields):
    return ' '.join(f.hex() for f in fields)
def listed(text):
    if any(0xD800 <= ord(c) <= 0xDFFF for c in text): raise ValueError('a lone surrogate')
    return b''.join(bytes([ord(c) - 0xEF00]) if 0xEF80 <= ord(c) <= 0xEFFF else c.encode('utf-8') for c in text)
rows = list(csv.reader(io.StringIO(run('-j', '4').decode('latin-1'), newline=''), strict=True))
print('CSV')
for row in rows[1:]:
    print(hexed(f.encode('latin-1') for f in row))
print('JSON')
keys = ['mesh', 'geom', 'lod', 'material', 'shader', 'technique', 'type', 'textures']
for line in run('--format', 'jsonl').split(b'\n')[:-1]:
    pairs = json.loads(line.decode('utf-8', errors='strict'), object_pairs_hook=lambda p: p)
    if [k for k, v in pairs] != keys: raise ValueError('members: %r' % pairs)
    m = dict(pairs)
    place = [listed(m['mesh'])] + [str(m[k]).encode() for k in ('geom', 'lod', 'material')]
    print(hexed(place + [b'shader', b'', listed(m['shader'])]))
    print(hexed(place + [b'technique', b'', listed(m['technique'])]))
    print(hexed(place + [b'type', b'', str(m['type']).encode()]))
    for i, t in enumerate(m['textures']):
        print(hexed(place + [b'texture', str(i).encode(), listed(t)]))
)";

TEST_F(ListMaterialsTree, PythonsCsvAndJsonModulesReadTheMeshesNames) {
    if (std::system("python3 -c 'import csv, json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 here";
    // The second argument is a command put in front of the tool: python3 runs the script and finds
    // the tool's path in sys.argv[1], then starts the tool itself from the same working folder.
    const ToolRun run = runTool({}, {"python3", "-c", pythonReader}, dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::string rows;
    // The script prints the fields of each row in hex, so control bytes and line breaks in names
    // cannot disturb the comparison of its output.
    for (const Row& row : expectedRows) rows += testing::hexOfFields(row);
    // Both parts must equal the same rows: the script undoes the U+EF80 to U+EFFF mapping for
    // JSON, which CSV does not need.
    EXPECT_EQ(run.output, "CSV\n" + rows + "JSON\n" + rows);
}
#endif

TEST_F(ListMaterialsTree, NothingIsWrittenBesideTheMeshes) {
    std::vector<std::string> before;
    // Walks the temporary folder and not just "tree", so a file left in the tool's working folder
    // would be noticed as well.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) before.push_back(entry.path().string());
    list({});
    list({"--format", "jsonl"});
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) after.push_back(entry.path().string());
    EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------------------
// The command line and the statuses.

struct StatusCase {
    const char* name;
    std::vector<std::string> args;  // after -listMaterials; GOOD is a mesh, EMPTY an empty folder
    // In these cases 0 means all was listed, 1 that a path or the search for meshes failed, and 2
    // that the command line was refused.
    int status;
    // Whether the mesh's first CSV row is in the output. It is false for JSON lines too, as the
    // text searched for is CSV.
    bool listsTheMesh;
    const char* detail;  // on standard error
};

// Runs one command line for each StatusCase, in a fresh folder with one good mesh and one empty
// folder.
class ListMaterialsStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ListMaterialsStatus, EndsAsDocumented) {
    TempDir dir;
    testing::writeBytes(dir.file("good.staticMesh"), testing::buildMesh(testing::crateExample()).bytes);
    fs::create_directory(dir.path() / "empty");
    std::vector<std::string> args = {"-listMaterials"};
    // GOOD and EMPTY become the names of the files made above; every other argument reaches the
    // tool as written.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "GOOD" ? "good.staticMesh" : a == "EMPTY" ? "empty" : a);
    const ToolRun run = runTool(args, {}, dir.path().string());
    EXPECT_EQ(run.exitCode, GetParam().status) << run.errors;
    // Compares two truth values, so a row that appears when it should not fails just as a missing
    // one does.
    EXPECT_EQ(run.output.find("good.staticMesh,0,0,0,shader,,plain.fx") != std::string::npos, GetParam().listsTheMesh)
        << run.output;
    EXPECT_NE(run.errors.find(GetParam().detail), std::string::npos) << run.errors;
    // A refused command line must leave standard output empty, even when a good path stands before
    // the bad option, so the options have to be checked before any listing is written.
    if (GetParam().status == 2) {
        EXPECT_EQ(run.output, "");
    }
}

// The pairs to keep in mind: "-j" alone after "--" is a path and ends with 1, while a bad -j value
// ends with 2; and a missing path ends with 1 but still lets the good mesh beside it be listed.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ListMaterialsStatus,
    ::testing::Values(
        StatusCase{"OneMesh", {"GOOD"}, 0, true, ""},
        StatusCase{"OptionsAfterThePath", {"GOOD", "-j", "2", "--format", "csv"}, 0, true, ""},
        StatusCase{"JsonLines", {"--format=jsonl", "GOOD"}, 0, false, ""},
        StatusCase{"UnknownOption", {"GOOD", "--dry-run"}, 2, false, "unknown option \"--dry-run\""},
        StatusCase{"UnknownFormat", {"--format", "xml", "GOOD"}, 2, false, "--format takes csv, jsonl or html"},
        StatusCase{"FormatWithoutValue", {"GOOD", "--format"}, 2, false, "needs a value"},
        StatusCase{"BomWithCsv", {"--format=csv", "--bom", "GOOD"}, 0, true, ""},
        StatusCase{
            "BomWithJsonLines", {"--bom", "--format", "jsonl", "GOOD"}, 2, false, "--bom goes with --format csv only"},
        StatusCase{"ThreadsZero", {"-j0", "GOOD"}, 2, false, "-j needs a number"},
        StatusCase{"NoPath", {"-j", "2"}, 2, false, "usage: morvMaterials -listMaterials"},
        StatusCase{"OptionsEnded", {"--", "GOOD"}, 0, true, ""},
        StatusCase{"DashPathAfterOptionsEnded", {"--", "-j"}, 1, false, "-j: no such file or folder"},
        StatusCase{"PathMissing", {"GOOD", "nothing.staticMesh"}, 1, true, "nothing.staticMesh: no such file"},
        StatusCase{"NoMeshFound", {"EMPTY"}, 1, false, "no mesh file found"}),
    testing::CaseName());

}  // namespace
}  // namespace morv
