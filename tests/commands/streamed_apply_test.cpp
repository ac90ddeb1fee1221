// The apply of a text that streams (counted, then merged as it is read
// through a bounded window) against the apply of the same text read whole:
// the same result, messages, details and bytes on random meshes and texts,
// at window sizes from two bytes up; and the reader's two passes against a
// whole read, with the text cut at every window boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "commands/text_details.h"
#include "commands/text_feed.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using testing::GeomDesc;
using testing::LevelDesc;
using testing::MaterialDesc;
using testing::MeshDesc;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Holds what one apply leaves to be seen: its return value, both captured streams and the mesh
// file's bytes afterwards. Two ways of applying count as the same when all four fields agree, so a
// changed word in a warning fails a test just as a changed mesh byte does.
struct Applied {
    MergeResult result = MergeResult::Done;
    std::string output;
    std::string errors;
    Bytes mesh;
};

bool operator==(const Applied& a, const Applied& b) {
    return a.result == b.result && a.output == b.output && a.errors == b.errors && a.mesh == b.mesh;
}

// Used by the test framework to print both sides of a failed comparison. The mesh is given by its
// size alone, so two results that differ just in byte values of equally long meshes print alike.
std::ostream& operator<<(std::ostream& out, const Applied& a) {
    return out << "result " << static_cast<int>(a.result) << ", output [" << a.output << "], errors [" << a.errors
               << "], " << a.mesh.size() << " bytes";
}

// Runs apply on a fresh copy of mesh at meshPath, capturing both streams.
template <typename Apply>
Applied applied(const std::string& meshPath, const Bytes& mesh, Apply apply) {
    // The mesh is written anew before the run, so an earlier apply at the same path can't
    // influence this one. It comes before the captures, which therefore hold what the apply itself
    // prints.
    testing::writeBytes(meshPath, mesh);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Applied a;
    a.result = apply();
    // Fetching the text also ends the capture, and the framework allows one open capture per
    // stream. Both must be fetched before the next run starts its own.
    a.output = ::testing::internal::GetCapturedStdout();
    a.errors = ::testing::internal::GetCapturedStderr();
    // Read back whatever the result was: after a failed or refused merge these are the bytes still
    // on disk, which lets a test see that the mesh was left alone.
    a.mesh = testing::readBytes(meshPath);
    return a;
}

// The reference path: the text is read completely into memory and its views are handed to the
// merge. The text and its origin are locals of the lambda, so they outlive the merge that uses
// them.
Applied applyWhole(const std::string& meshPath, const Bytes& mesh, const std::string& textPath) {
    return applied(meshPath, mesh, [&] {
        MaterialText text;
        TextOrigin origin;
        if (!readMaterialText(textPath.c_str(), text, origin)) return MergeResult::Failed;
        MeshFile file;
        return file.applyMaterials(meshPath.c_str(), text.views, countDetails(textPath, origin));
    });
}

// The streamed path takes two passes, and the same window size goes to both: the scan counts the
// parts, then the feed supplies them during the merge. A scan that ends in anything but Ready is
// reported as Failed, so it shows as a difference wherever the whole read went on to another
// result.
Applied applyStreamed(const std::string& meshPath, const Bytes& mesh, const std::string& textPath, std::size_t window) {
    return applied(meshPath, mesh, [&] {
        StreamedText text;
        TextOrigin origin;
        if (scanMaterialText(textPath.c_str(), text, origin, window) != ScanResult::Ready) return MergeResult::Failed;
        const TextFeed feed(text, textPath, window);
        MeshFile file;
        return file.applyMaterials(meshPath.c_str(), feed.feed(), countDetails(textPath, origin));
    });
}

// The batch's form: the new file waits, or the mesh is found unchanged.
MergeResult publishedOr(MergeResult result, const char* meshPath, DeferredPublish& deferred) {
    // Results other than Done pass through with nothing published, so Unchanged stays visible to
    // the caller. After Done the mesh gets its new content just when publishing succeeds, and a
    // failure there turns Done into Failed.
    if (result != MergeResult::Done) return result;
    return MeshFile::publishDeferred(meshPath, deferred) ? MergeResult::Done : MergeResult::Failed;
}

Applied applyWholeDeferred(const std::string& meshPath, const Bytes& mesh, const std::string& textPath) {
    return applied(meshPath, mesh, [&] {
        MaterialText text;
        TextOrigin origin;
        if (!readMaterialText(textPath.c_str(), text, origin)) return MergeResult::Failed;
        DeferredPublish deferred;
        MeshFile file;
        // The merge runs while the arguments are evaluated, and deferred is passed by reference,
        // so it's already filled in when publishedOr looks at it. Publishing also happens inside
        // the captured call, so its messages are compared too.
        return publishedOr(file.applyMaterials(meshPath.c_str(), text.views, countDetails(textPath, origin), deferred),
                           meshPath.c_str(), deferred);
    });
}

Applied applyStreamedDeferred(const std::string& meshPath, const Bytes& mesh, const std::string& textPath,
                              std::size_t window) {
    return applied(meshPath, mesh, [&] {
        StreamedText text;
        TextOrigin origin;
        if (scanMaterialText(textPath.c_str(), text, origin, window) != ScanResult::Ready) return MergeResult::Failed;
        TextFeed feed(text, textPath, window);
        DeferredPublish deferred;
        MeshFile file;
        return publishedOr(file.applyMaterials(meshPath.c_str(), feed.feed(), countDetails(textPath, origin), deferred),
                           meshPath.c_str(), deferred);
    });
}

// ----------------------------------------------------------- random cases

class Random {
public:
    // The seed alone fixes the sequence of draws, so a failing seed can be run again. Adding or
    // reordering draws changes the cases that follow from a seed, and the distribution may give
    // other numbers with another standard library.
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // Gives 0 to n - 1. n must be at least 1, since for 0 the unsigned n - 1 wraps round to the
    // largest value.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }
    // True once in inN draws on average: chance(4) draws 0 to 3 and holds for 0.
    bool chance(std::size_t inN) { return below(inN) == 0; }
    std::string name() {
        static const char letters[] = "ab./_ \tC";
        std::string s;
        // Lengths run from 0 to 5, so empty names occur, and the letters include a blank and a
        // tab, which may stand at either end of a name.
        const std::size_t length = below(6);
        // sizeof counts the literal's closing NUL, so one is taken off to keep it out of the
        // names.
        for (std::size_t i = 0; i < length; ++i) s += letters[below(sizeof letters - 1)];
        if (chance(12)) s += std::string(300, 'n');  // longer than the small windows
        return s;
    }

private:
    std::mt19937 engine_;
};

MeshDesc randomMesh(Random& random) {
    static const MeshKind kinds[] = {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh};
    static const std::uint32_t versions[] = {4, 10, 11};
    MeshDesc desc;
    desc.kind = kinds[random.below(3)];
    desc.version = versions[random.below(3)];
    // From 0 to 3 geoms, so a mesh without any is among the cases.
    desc.geoms.resize(random.below(4));
    std::uint32_t seed = 1;
    for (GeomDesc& geom : desc.geoms) {
        // Gives 0 to 3 levels. None at all needs both draws to come out 0, one geom in twelve: 1/3
        // for below(3) times 1/4 for chance(4).
        geom.levels.resize(random.below(3) + (random.chance(4) ? 0 : 1));
        for (LevelDesc& level : geom.levels) {
            level.lodEntryCount = 1;
            level.skinnedItemCounts = {1};
            level.materials.resize(random.below(4));
            for (MaterialDesc& m : level.materials) {
                m.type = static_cast<std::int32_t>(random.below(7));
                m.shader = random.name();
                // Puts bytes behind a NUL into the mesh's shader name. The NUL is added as a
                // counted string because a plain literal would end there.
                if (random.chance(10)) m.shader += std::string(1, '\0') + "hidden";
                m.technique = random.name();
                m.textures.resize(random.below(4));
                for (std::string& t : m.textures) t = random.name();
                // The counter runs on through the whole mesh: the first material gets 1 to 6, the
                // next 7 to 12. As no two materials share a value, trailer words written to the
                // wrong material change the bytes.
                for (std::uint32_t i = 0; i < 6; ++i) m.trailerWords[i] = m.extraTrailerWords[i] = seed++;
            }
        }
    }
    desc.trailingBytes = random.chance(2) ? "tail" : "";
    return desc;
}

// The mesh's materials as a text, then edited at random: lines dropped,
// doubled or added, names changed, line ends of every kind.
std::string randomText(const MeshDesc& mesh, Random& random) {
    std::vector<std::string> lines;
    const bool edited = !random.chance(4);  // else only the line ends differ from the mesh's own text
    if (random.chance(2)) lines.push_back("// FILE: " + std::string(random.chance(2) ? "m" : "other") + ".staticMesh");
    for (const GeomDesc& geom : mesh.geoms) {
        // The words after geom are random even in an unedited text, so these lines vary without
        // any change to the materials.
        lines.push_back("geom " + random.name());
        for (const LevelDesc& level : geom.levels) {
            lines.push_back(" lod");
            for (const MaterialDesc& m : level.materials) {
                const auto name = [&](const std::string& own) {
                    // The text gets the name up to its first NUL: "a.b", NUL, "hidden" becomes
                    // "a.b". Without a NUL, find gives npos and substr keeps the whole name.
                    return edited && random.chance(3) ? random.name() : own.substr(0, own.find('\0'));
                };
                lines.push_back("  Shader: " + name(m.shader));
                lines.push_back("  Technique: " + name(m.technique));
                // In an edited text one Type line in five is left out, and the others run from 0
                // to 8, past the 0 to 6 that randomMesh uses. The cast gives both branches one
                // type and loses nothing, as the mesh's types are never negative here.
                if (!edited || !random.chance(5))
                    lines.push_back("  Type: " + std::to_string(edited ? random.below(9) : std::size_t(m.type)));
                for (const std::string& t : m.textures)
                    if (!edited || !random.chance(8)) lines.push_back("   Texture: " + name(t));
            }
        }
    }
    static const char* const others[] = {"geom",
                                         "LOD",
                                         "Shader: extra.fx",
                                         "Technique: late",
                                         "Type: x",
                                         "Type: -5",
                                         "TEXTURE: more.dds",
                                         "Shader x.fx",
                                         "Texture : a.dds",
                                         "Textures: b.dds",
                                         "",
                                         "   ",
                                         "\x80\x80Shader: high.fx",
                                         "// note",
                                         "Texture: cut\0rest",
                                         "Type:\t+12abc"};
    const std::size_t edits = edited ? random.below(4) : 0;
    for (std::size_t e = 0; e < edits; ++e) {
        // The position may be one past the last line. Inserting there appends, while dropping and
        // doubling need an existing line and do nothing.
        const std::size_t at = random.below(lines.size() + 1);
        switch (random.below(3)) {
        case 0:
            if (at < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            // The inserted line is an element of the same vector. Inserting a single element this
            // way is allowed by the standard library, even when the vector has to grow.
            if (at < lines.size()) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            break;
        default: {
            const char* other = others[random.below(sizeof others / sizeof *others)];
            // Read as a C string, the table's entry ends at its NUL and compares equal to
            // "Texture: cut". The full line is rebuilt with its length: 12 characters, the NUL and
            // the 4 of "rest" make 17.
            const std::string line =
                std::string(other) == "Texture: cut" ? std::string("Texture: cut\0rest", 17) : other;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
        }
    }
    // The doubled ends add blank lines. A lone CR can also meet the LF of an empty line after it,
    // and the two then stand in the file as one CR LF.
    static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    std::string text;
    for (const std::string& line : lines) text += line + ends[random.below(5)];
    // A mesh without geoms, with no header line and no edits, gives no lines at all. One line end
    // keeps the file from being empty.
    if (text.empty()) text = "\n";
    return text;
}

class StreamedApply : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(StreamedApply, MatchesTheApplyOfTheWholeText) {
    static const std::size_t windows[] = {2, 3, 5, 8, 17, 64, 4096, TextLines::defaultWindow};
    std::size_t unchanged = 0;
    // Each parameter covers its own hundred seeds: 3 runs 300 to 399. With the parameters 0 to 5
    // below, seeds 0 to 599 are each used once.
    for (std::uint32_t seed = GetParam() * 100; seed < GetParam() * 100 + 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        const MeshDesc desc = randomMesh(random);
        const Bytes mesh = testing::buildMesh(desc).bytes;
        TempDir dir;
        const std::string meshPath = dir.file(std::string("m") + testing::extensionOf(desc.kind));
        const std::string textPath = dir.file("m.txt");
        testing::writeText(textPath, randomText(desc, random));
        const Applied whole = applyWhole(meshPath, mesh, textPath);
        // Drawn after the mesh and the text, so a change to the list of windows leaves both as
        // they were for a given seed.
        const std::size_t window = windows[random.below(sizeof windows / sizeof *windows)];
        SCOPED_TRACE("window " + std::to_string(window));
        EXPECT_EQ(applyStreamed(meshPath, mesh, textPath, window), whole);
        // The deferred form has its own reference, because it can answer Unchanged where
        // publishing at once may report something else.
        const Applied wholeDeferred = applyWholeDeferred(meshPath, mesh, textPath);
        EXPECT_EQ(applyStreamedDeferred(meshPath, mesh, textPath, window), wholeDeferred);
        if (wholeDeferred.result == MergeResult::Unchanged) ++unchanged;
        if (HasFailure()) break;
    }
    // Guards the generator: if no text of the hundred left its mesh unchanged, the comparisons
    // above would pass without reaching that result. After an early break this may fail as well,
    // as a consequence of the first failure.
    EXPECT_GT(unchanged, 0u) << "some texts change nothing";
}

INSTANTIATE_TEST_SUITE_P(Seeds, StreamedApply, ::testing::Range<std::uint32_t>(0, 6));

// A mismatch found late removes the temporary: nothing is left beside the
// mesh, which keeps its bytes, after the warnings of the materials merged
// before it.
TEST(StreamedApply, AMismatchFoundLateLeavesNoTemporary) {
    MeshDesc desc;
    LevelDesc level;
    level.lodEntryCount = 1;
    // Both geoms get this level, so the mesh expects two materials in each. The text fits the
    // first geom but has one material in the second, so the mismatch comes after two materials
    // have matched.
    level.materials = {testing::materialOf(1, "a.fx", "A", {"a.dds"}), testing::materialOf(2, "b.fx", "B", {})};
    desc.geoms = {GeomDesc{{level}}, GeomDesc{{level}}};
    const Bytes mesh = testing::buildMesh(desc).bytes;
    TempDir dir;
    const std::string meshPath = dir.file("m.staticMesh");
    const std::string textPath = dir.file("m.txt");
    testing::writeText(textPath, "geom\nlod\nShader: x.fx\nShader: y.fx\ngeom\nlod\nShader: z.fx\n");
    const Applied streamed = applyStreamed(meshPath, mesh, textPath, 8);
    EXPECT_EQ(streamed.result, MergeResult::StructureDiffers);
    // One warning is expected: x.fx brings no texture where the mesh has a.dds, while y.fx and its
    // counterpart both have none.
    EXPECT_EQ(streamed.output,
              " WARNING! Different number of TEXTURES in new material file!\n"
              " ERROR! Different number of MATERIALS in new material file!\n");
    EXPECT_EQ(streamed.mesh, mesh);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"m.staticMesh", "m.txt"}));
}

// --------------------------------------------------- every window boundary

// Lines of every kind the reader meets, and longer ones than small windows
// hold: a name, a header, a misspelt keyword, a type, a comment and a
// keyword behind many blanks, with CR, LF and CR LF ends.
std::string richText() {
    std::string text = "\xEF\xBB\xBF// FILE: some/where/m.staticMesh\r\n// " + std::string(70, 'c') + "\n";
    // A shader and a lod stand before the first geom, so material lines outside any geom are
    // covered too.
    text += "Shader: before.fx\nlod\ngeom 0\r\n  lod 0\r\n\r\n";
    text += "    Shader: " + std::string(40, 's') + ".fx\n   Technique: T\rType: 3\n";
    text += "Texture: a.dds\nTexture: \nTexture: " + std::string(45, 't') + "\n";
    text += "Textures: " + std::string(30, 'x') + "\nShader plain.fx\nTexture : b.dds\n";
    text += "Texturesssssssssssssssssss    : c.dds\n";
    // Covers a type that isn't a number, and one with 32 digits, far beyond 32 bits, followed by a
    // letter.
    text += "Technique: later\nType: " + std::string(30, 'q') + "\nType: -12" + std::string(30, '7') + "z\n";
    text += std::string(30, ' ') + "Texture: behind.dds\n";
    text += "Shader: nul" + std::string(1, '\0') + std::string(40, 'h') + "\nTexture: z.dds\r";
    text += "LOD\nSHADER:\tcase.fx\n" + std::string(35, '\x80') + "Type: 9\n";
    // The text ends without a line end, so the last texture has to be completed by the end of the
    // file. "geometry" tests a word that merely begins with a keyword.
    text += "geometry\nlod\n" + std::string(20, '\t') + "\nShader: last.fx\nTexture: end.dds";
    return text;
}

std::string setText(const MaterialViews& views) {
    std::string out;
    // Levels and materials are numbered through the whole set, so these two run on across geoms
    // while l and m restart. If the first geom has two levels, the second geom's first level has l
    // = 0 but level = 2.
    std::size_t level = 0;
    std::size_t material = 0;
    for (std::size_t g = 0; g < views.geomCount(); ++g) {
        out += "G\n";
        for (std::size_t l = 0; l < views.levelCount(g); ++l, ++level) {
            out += " L\n";
            for (std::size_t m = 0; m < views.materialCount(level); ++m, ++material) {
                const MaterialView& v = views.materials[material];
                // The brackets make empty names and blanks at the ends visible. streamedText must
                // keep exactly this layout, since the two strings are compared directly.
                out +=
                    "  M [" + std::string(v.shader) + "][" + std::string(v.technique) + "] " + std::to_string(v.type);
                for (std::size_t t = 0; t < v.textureCount; ++t) out += " [" + std::string(views.texture(v, t)) + "]";
                out += "\n";
            }
        }
    }
    return out;
}

// The streamed parts, written as setText writes a whole set.
std::string streamedText(StreamedText& text, std::size_t window) {
    MaterialTextStream stream(text.file.get(), text.length, window);
    std::string out;
    for (;;) {
        switch (stream.next()) {
        case MaterialTextStream::Part::Geom: out += "G\n"; break;
        case MaterialTextStream::Part::Level: out += " L\n"; break;
        case MaterialTextStream::Part::Material: {
            // The names are copied into the output before next() is called again, so no view is
            // used after the stream has moved on.
            const TextMaterial& m = stream.material();
            out += "  M [" + std::string(m.shader) + "][" + std::string(m.technique) + "] " + std::to_string(m.type);
            for (const std::string_view t : m.textures) out += " [" + std::string(t) + "]";
            out += "\n";
            break;
        }
        case MaterialTextStream::Part::End: return out;
        // A failed read ends the loop and leaves a mark that setText never writes, so it can't
        // pass for a complete text.
        case MaterialTextStream::Part::Failed: return out + "failed\n";
        }
    }
}

TEST(StreamedText, GivesTheWholeReadAtEveryWindowSize) {
    TempDir dir;
    const std::string path = dir.file("rich.txt");
    const std::string bytes = richText();
    testing::writeText(path, bytes);

    ::testing::internal::CaptureStderr();
    MaterialText whole;
    TextOrigin wholeOrigin;
    ASSERT_TRUE(readMaterialText(path.c_str(), whole, wholeOrigin));
    const std::string wholeDetails = ::testing::internal::GetCapturedStderr();
    const std::string expected = setText(whole.views);
    // The text must cause some messages; otherwise the comparison of messages below would hold
    // between two empty strings.
    ASSERT_NE(wholeDetails, "");

    // Starting at two bytes, the window grows by one until it holds the whole text, and then one
    // byte more. The cuts thus move through the lines, and the cases where nothing needs cutting
    // are included.
    for (std::size_t window = 2; window <= bytes.size() + 1; ++window) {
        SCOPED_TRACE("window " + std::to_string(window));
        StreamedText text;
        TextOrigin origin;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(scanMaterialText(path.c_str(), text, origin, window), ScanResult::Ready);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), wholeDetails);
        EXPECT_EQ(origin.geomLines, wholeOrigin.geomLines);
        EXPECT_EQ(origin.levelLines, wholeOrigin.levelLines);
        EXPECT_EQ(origin.headerMeshPath, wholeOrigin.headerMeshPath);
        EXPECT_EQ(origin.headerLine, wholeOrigin.headerLine);
        EXPECT_EQ(text.counts.geomFirstLevel, whole.views.geomFirstLevel);
        // Stops the test if the sizes differ, because the loop uses the same index for both sets.
        // One side stores a count per level, the other the first material of each level, so the
        // counts are compared through materialCount.
        ASSERT_EQ(text.counts.levelMaterials.size(), whole.views.levelFirstMaterial.size());
        for (std::size_t l = 0; l < text.counts.levelMaterials.size(); ++l)
            EXPECT_EQ(text.counts.levelMaterials[l], whole.views.materialCount(l));
        // The second pass runs on the very file and length that the scan left in text, so this
        // also checks that the scan leaves them fit for streaming.
        EXPECT_EQ(streamedText(text, window), expected);
        if (HasFailure()) break;
    }
}

// Material line numbers come with each streamed material, as the whole
// read notes them.
TEST(StreamedText, EachMaterialKnowsItsLine) {
    TempDir dir;
    const std::string path = dir.file("m.txt");
    testing::writeText(path, richText());
    MaterialText whole;
    TextOrigin wholeOrigin;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(readMaterialText(path.c_str(), whole, wholeOrigin));
    StreamedText text;
    TextOrigin origin;
    ASSERT_EQ(scanMaterialText(path.c_str(), text, origin, 7), ScanResult::Ready);
    ::testing::internal::GetCapturedStderr();
    std::vector<std::size_t> wholeLines;
    // The whole read keeps line numbers by geom and level. Joined in that order they form one list
    // in text order, the order in which the stream gives its materials.
    for (const auto& geom : wholeOrigin.materialLines)
        for (const auto& level : geom) wholeLines.insert(wholeLines.end(), level.begin(), level.end());
    std::vector<std::size_t> lines;
    MaterialTextStream stream(text.file.get(), text.length, 7);
    for (auto part = stream.next(); part != MaterialTextStream::Part::End; part = stream.next()) {
        // Also ends the loop on a failed read, since the loop's own condition stops at End alone.
        ASSERT_NE(part, MaterialTextStream::Part::Failed);
        if (part == MaterialTextStream::Part::Material) lines.push_back(stream.material().line);
    }
    EXPECT_EQ(lines, wholeLines);
    // Two empty lists would be equal, so this makes sure that materials were in fact compared.
    EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace morv
