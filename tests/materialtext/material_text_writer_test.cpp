#include "materialtext/material_text_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "materialtext/material_text_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/material_compare.h"
#include "tests/support/material_set_text.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using Writes = MaterialTextWriter::Writes;

// Writes set to a file opened in text mode, as the export does, and returns
// the file's bytes. A marker written after the call shows that the writer
// has handed over all its text and left the stream open.
std::string writtenText(const testing::TempDir& dir, const char* meshPath, const MaterialSet& set,
                        Writes writes = Writes::InLine) {
    // The table test calls this twice with one directory, so the second mode reuses the path.
    // Opening with "w" truncates the file, so nothing of the first text is left to hide a short
    // second one.
    const std::string path = dir.file("materials.txt");
    std::FILE* stream = std::fopen(path.c_str(), "w");
    if (stream == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    // The marker below goes to the same stream from this thread. A background writer still at work
    // after this call could put text behind the marker, which the end check would catch.
    testing::writeMaterialSet(stream, meshPath, set, writes);
    const bool markerWritten = std::fputs("<after>", stream) >= 0;
    // Closing flushes the stream's buffer, so a write error that fputs did not report can still
    // show up here.
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_TRUE(markerWritten);
    std::string text = testing::readText(path);
    const std::string marker = "<after>";
    // The size is tested first because the subtraction is unsigned: with 3 bytes of text and a
    // marker of 7 the position would wrap to a huge number and compare would throw.
    if (text.size() < marker.size() || text.compare(text.size() - marker.size(), marker.size(), marker) != 0) {
        ADD_FAILURE() << "the text does not end with what was written after the call";
        return text;
    }
    // Cut off the marker, so that callers compare the writer's own bytes and nothing else.
    text.resize(text.size() - marker.size());
    return text;
}

Material material(std::int32_t type, std::string shader, std::string technique,
                  std::vector<std::string> textures = {}) {
    Material m;
    m.type = type;
    m.shader = std::move(shader);
    m.technique = std::move(technique);
    m.textures = std::move(textures);
    // Six nonzero words make a leak visible: if the writer printed them, the exact comparison
    // would fail.
    m.trailerWords = {9, 9, 9, 9, 9, 9};  // never written
    return m;
}

const std::string crateText =
    "// FILE: crate.staticMesh\n"
    "//\n"
    "\n"
    "geom0\n"
    " lod0\n"
    "\n"
    "  Shader: plain.fx\n"
    "  Technique: Opaque\n"
    "  Type: 0\n"
    "   Texture: crate/wood_c.tga\n"
    "   Texture: crate/wood_n.tga\n"
    "\n"
    "  Shader: plain.fx\n"
    "  Technique: Glass\n"
    "  Type: 2\n"
    "   Texture: crate/glass.tga\n"
    "\n"
    " lod1\n"
    "\n"
    "  Shader: plain.fx\n"
    "  Technique: Opaque\n"
    "  Type: 0\n"
    "   Texture: crate/wood_low.tga\n"
    "\n"
    "geom1\n"
    " lod0\n"
    "\n"
    "  Shader: shadow.fx\n"
    "  Technique: Cast\n"
    "  Type: -1\n"
    "\n";

struct WriteCase {
    const char* name;
    const char* meshPath;
    MaterialSet set;
    std::string text;  // with "\n" line ends
    // A case too large to build at every start of the test program (each
    // test runs in a process of its own) fills itself in when its test runs.
    void (*build)(WriteCase&) = nullptr;
};

class WriteMaterialText : public ::testing::TestWithParam<WriteCase> {};

// The same bytes whether the chunks are written in line or from the
// writer's own thread (in order, all of them before the writer has gone).
TEST_P(WriteMaterialText, WritesExactlyTheseBytes) {
    testing::TempDir dir;
    WriteCase c = GetParam();
    if (c.build != nullptr) c.build(c);
    const std::string expected = testing::textFileBytes(c.text);
    for (const Writes writes : {Writes::InLine, Writes::InBackground}) {
        SCOPED_TRACE(writes == Writes::InLine ? "in line" : "in the background");
        const std::string written = writtenText(dir, c.meshPath, c.set, writes);
        if (expected.size() < 1000) {
            EXPECT_EQ(written, expected);
            continue;
        }
        // A diff of megabytes would take the test's time: the first difference tells enough.
        const auto [at, _] = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
        EXPECT_TRUE(written == expected) << written.size() << " bytes written, " << expected.size()
                                         << " expected; the first difference at byte " << (at - written.begin());
    }
}

const std::string header = "// FILE: m.staticMesh\n//\n\n";
const std::string big(MaterialTextWriter::backgroundChunkSize + 50000, 's');  // past a chunk: written as it is
const std::string bigTexture(30000, 't');

// Some 5 MB of text, four chunks and more, with a name longer than a chunk
// halfway: it goes out between the chunks before and after it.
void buildManyChunksAroundALongName(WriteCase& c) {
    c.set = MaterialSet{GeomNode{LodNode{}}};
    c.text = header + "geom0\n lod0\n\n";
    for (int m = 0; m < 30000; ++m) {
        const std::string n = std::to_string(m);
        const std::string shader = m == 15000 ? big : "shaders/" + n + ".fx";
        const std::vector<std::string> textures = {"textures/" + n + "_c.dds", "textures/" + n + "_n.dds"};
        c.set[0][0].push_back(material(m % 7, shader, "T" + n, textures));
        c.text += "  Shader: " + shader + "\n  Technique: T" + n + "\n  Type: " + std::to_string(m % 7) +
                  "\n   Texture: " + textures[0] + "\n   Texture: " + textures[1] + "\n\n";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, WriteMaterialText,
    ::testing::Values(
        WriteCase{"EmptySetIsTheHeaderAlone", "m.staticMesh", {}, header},
        WriteCase{"PathAsTyped", "../Some Dir/Box.BundledMesh", {}, "// FILE: ../Some Dir/Box.BundledMesh\n//\n\n"},
        WriteCase{"GeomsWithoutLods", "m.staticMesh", MaterialSet{GeomNode{}, GeomNode{}, GeomNode{LodNode{}}},
                  header + "geom0\ngeom1\ngeom2\n lod0\n\n"},
        WriteCase{"GeomIndexCountsOnPastNine", "m.staticMesh", MaterialSet(11),
                  header + "geom0\ngeom1\ngeom2\ngeom3\ngeom4\ngeom5\ngeom6\ngeom7\ngeom8\ngeom9\ngeom10\n"},
        WriteCase{"LodIndexRestartsInEachGeom", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{}, LodNode{}}, GeomNode{LodNode{}}},
                  header + "geom0\n lod0\n\n lod1\n\ngeom1\n lod0\n\n"},
        WriteCase{"MaterialWithoutTextures", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(7, "a.fx", "Base"), material(1, "b.fx", "Alpha", {"x"})}}},
                  header + "geom0\n lod0\n\n  Shader: a.fx\n  Technique: Base\n  Type: 7\n\n"
                           "  Shader: b.fx\n  Technique: Alpha\n  Type: 1\n   Texture: x\n\n"},
        WriteCase{"EmptyNamesEndWithTheSpace", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(0, "", "", {""})}}},
                  header + "geom0\n lod0\n\n  Shader: \n  Technique: \n  Type: 0\n   Texture: \n\n"},
        WriteCase{"PercentWrittenUnchanged", "%s%n%d.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(0, "%s%n", "100%", {"%%", "%d"})}}},
                  "// FILE: %s%n%d.staticMesh\n//\n\ngeom0\n lod0\n\n  Shader: %s%n\n  Technique: 100%\n"
                  "  Type: 0\n   Texture: %%\n   Texture: %d\n\n"},
        WriteCase{"NamesBeginningWithSpacesAndHighBytes", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(0, "  lead", "\t tab", {" \xE9t\xE9 "})}}},
                  header + "geom0\n lod0\n\n  Shader:   lead\n  Technique: \t tab\n  Type: 0\n"
                           "   Texture:  \xE9t\xE9 \n\n"},
        WriteCase{"NameWithLineEndSplitsItsLine", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(0, "a\nb", "t")}}},
                  header + "geom0\n lod0\n\n  Shader: a\nb\n  Technique: t\n  Type: 0\n\n"},
        WriteCase{"NegativeAndExtremeTypes", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(-5, "a", "t"),
                                               material(std::numeric_limits<std::int32_t>::min(), "b", "t"),
                                               material(std::numeric_limits<std::int32_t>::max(), "c", "t")}}},
                  header + "geom0\n lod0\n\n  Shader: a\n  Technique: t\n  Type: -5\n\n"
                           "  Shader: b\n  Technique: t\n  Type: -2147483648\n\n"
                           "  Shader: c\n  Technique: t\n  Type: 2147483647\n\n"},
        WriteCase{"LongerThanOnePiece", "m.staticMesh",
                  MaterialSet{GeomNode{LodNode{material(3, big, "t", {bigTexture, bigTexture, bigTexture})}}},
                  header + "geom0\n lod0\n\n  Shader: " + big + "\n  Technique: t\n  Type: 3\n   Texture: " +
                      bigTexture + "\n   Texture: " + bigTexture + "\n   Texture: " + bigTexture + "\n\n"},
        WriteCase{"CrateExample", "crate.staticMesh", testing::expectedMaterials(testing::crateExample()), crateText},
        WriteCase{"ManyChunksAroundALongName", "m.staticMesh", {}, {}, &buildManyChunksAroundALongName}),
    testing::CaseName());

TEST(CrateExample, ShippedTextIsTheExport) {
    EXPECT_EQ(testing::readText(std::string(MORV_SOURCE_DIR) + "/examples/crate.txt"), crateText);
}

// Text the writer produced reads back to the same names and types, for
// generated sets whose names survive the trip (no leading blanks, no line
// ends; empty names, names over 511 bytes, '%' and trailing blanks included).
TEST(WrittenText, ReadsBackToTheSameMaterials) {
    testing::TempDir dir;
    const std::string path = dir.file("materials.txt");
    std::size_t materials = 0;
    // Fixed seeds, named in the trace, let a failing set be generated again.
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testing::Entropy entropy(seed);
        const MaterialSet written = testing::expectedMaterials(testing::randomRoundTripMesh(entropy));
        std::FILE* stream = std::fopen(path.c_str(), "w");
        ASSERT_NE(stream, nullptr);
        testing::writeMaterialSet(stream, "generated.bundledMesh", written);
        ASSERT_EQ(std::fclose(stream), 0);

        // A fresh set for each seed, so that materials of the previous one cannot pass for what
        // was read.
        MaterialSet read;
        ASSERT_TRUE(testing::readMaterialSet(path.c_str(), read));
        // Only names and types are compared, because the text holds no trailer words to read back.
        materials += testing::expectSameMaterials(read, written, testing::Compare::NamesAndTypes);
    }
    // Guards against a pass without content: if the generator gave only empty sets, each
    // comparison above would succeed.
    EXPECT_GT(materials, 100u) << "the generated sets should hold materials";
}

}  // namespace
}  // namespace morv
