// The rewrite of a mesh with a text merged in, through each of its feeds
// (the text streamed through a bounded window, or read whole) and each of
// its forms (replaced at once, or left waiting for a batch's publication),
// checked against what the merge must make of random meshes and texts: the
// result, the messages, the bytes; and the reader's two passes against a
// whole read, with the text cut at every window boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "materialtext/material_text_reader.h"
#include "mesh/views_feed.h"
#include "single/mesh_rewrite.h"
#include "single/text_details.h"
#include "single/text_feed.h"
#include "tests/support/case_name.h"
#include "tests/support/material_set_text.h"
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

struct Applied {
    MergeResult result = MergeResult::Done;
    std::string output;
    std::string errors;
    Bytes mesh;
};

std::ostream& operator<<(std::ostream& out, const Applied& a) {
    return out << "result " << static_cast<int>(a.result) << ", output [" << a.output << "], errors [" << a.errors
               << "], " << a.mesh.size() << " bytes";
}

// Runs apply on a fresh copy of mesh at meshPath, capturing both streams.
template <typename Apply>
Applied applied(const std::string& meshPath, const Bytes& mesh, Apply apply) {
    testing::writeBytes(meshPath, mesh);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Applied a;
    a.result = apply();
    a.output = ::testing::internal::GetCapturedStdout();
    a.errors = ::testing::internal::GetCapturedStderr();
    a.mesh = testing::readBytes(meshPath);
    return a;
}

// The batch's form: the new file waits, or the mesh is found unchanged.
MergeResult publishedOr(MergeResult result, const char* meshPath, DeferredPublish& deferred) {
    if (result != MergeResult::Done) return result;
    return publishRewrittenMesh(meshPath, deferred) ? MergeResult::Done : MergeResult::Failed;
}

enum class Feed { Whole, Streamed };
enum class Form { Synced, Deferred };

// The rewrite of the mesh at meshPath with the text at textPath, through
// feed and form; window is the streamed feed's.
MergeResult rewriteWith(Feed feed, Form form, const std::string& meshPath, const std::string& textPath,
                        std::size_t window) {
    const auto rewrite = [&](const MaterialFeed& f, const MergeListener& listener) {
        if (form == Form::Synced) return rewriteMesh(meshPath.c_str(), f, listener);
        DeferredPublish deferred;
        return publishedOr(rewriteMeshDeferred(meshPath.c_str(), f, listener, deferred), meshPath.c_str(), deferred);
    };
    TextOrigin origin;
    if (feed == Feed::Whole) {
        MaterialText text;
        if (!readMaterialText(textPath.c_str(), text, origin)) return MergeResult::Failed;
        const ViewsFeed views(text.views);
        return rewrite(views.feed(), countDetails(textPath, origin));
    }
    StreamedText text;
    if (scanMaterialText(textPath.c_str(), text, origin, window) != ScanResult::Ready) return MergeResult::Failed;
    const TextFeed streamed(text, textPath, window);
    return rewrite(streamed.feed(), countDetails(textPath, origin));
}

// What the merge must make of a mesh and the set read from a text: its
// messages, the mesh it becomes, and whether the structures agree.
struct Expected {
    bool fits = true;
    std::string output;
    MeshDesc merged;
};

// The texts' rules, written out on the descriptions: the structure compared
// node by node in file order, the texture warnings of the materials before a
// difference, and the merged mesh keeping its own texture counts, its names
// past the text's and its trailer words.
Expected expectedMerge(const MeshDesc& mesh, const MaterialSet& text) {
    Expected e;
    e.merged = mesh;
    if (text.size() != mesh.geoms.size()) {
        e.fits = false;
        e.output = " ERROR! Different number of GEOM nodes in new material file!\n";
        return e;
    }
    for (std::size_t g = 0; g < text.size(); ++g) {
        if (text[g].size() != mesh.geoms[g].levels.size()) {
            e.fits = false;
            e.output += " ERROR! Different number of LOD nodes in new material file!\n";
            return e;
        }
        for (std::size_t l = 0; l < text[g].size(); ++l) {
            std::vector<MaterialDesc>& materials = e.merged.geoms[g].levels[l].materials;
            if (text[g][l].size() != materials.size()) {
                e.fits = false;
                e.output += " ERROR! Different number of MATERIALS in new material file!\n";
                return e;
            }
            for (std::size_t m = 0; m < materials.size(); ++m) {
                const Material& from = text[g][l][m];
                MaterialDesc& into = materials[m];
                if (from.textures.size() != into.textures.size())
                    e.output += " WARNING! Different number of TEXTURES in new material file!\n";
                into.type = from.type;
                into.shader = from.shader;
                into.technique = from.technique;
                for (std::size_t t = 0; t < into.textures.size(); ++t)
                    if (t < from.textures.size()) into.textures[t] = from.textures[t];
                    else into.textures[t] = into.textures[t].substr(0, into.textures[t].find('\0'));
            }
        }
    }
    return e;
}

// ----------------------------------------------------------- random cases

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_); }
    bool chance(std::size_t inN) { return below(inN) == 0; }
    std::string name() {
        static const char letters[] = "ab./_ \tC";
        std::string s;
        const std::size_t length = below(6);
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
    desc.geoms.resize(random.below(4));
    std::uint32_t seed = 1;
    for (GeomDesc& geom : desc.geoms) {
        geom.levels.resize(random.below(3) + (random.chance(4) ? 0 : 1));
        for (LevelDesc& level : geom.levels) {
            level.lodEntryCount = 1;
            level.skinnedItemCounts = {1};
            level.materials.resize(random.below(4));
            for (MaterialDesc& m : level.materials) {
                m.type = static_cast<std::int32_t>(random.below(7));
                m.shader = random.name();
                if (random.chance(10)) m.shader += std::string(1, '\0') + "hidden";
                m.technique = random.name();
                m.textures.resize(random.below(4));
                for (std::string& t : m.textures) t = random.name();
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
        lines.push_back("geom " + random.name());
        for (const LevelDesc& level : geom.levels) {
            lines.push_back(" lod");
            for (const MaterialDesc& m : level.materials) {
                const auto name = [&](const std::string& own) {
                    return edited && random.chance(3) ? random.name() : own.substr(0, own.find('\0'));
                };
                lines.push_back("  Shader: " + name(m.shader));
                lines.push_back("  Technique: " + name(m.technique));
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
        const std::size_t at = random.below(lines.size() + 1);
        switch (random.below(3)) {
        case 0:
            if (at < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            if (at < lines.size()) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            break;
        default: {
            const char* other = others[random.below(sizeof others / sizeof *others)];
            const std::string line =
                std::string(other) == "Texture: cut" ? std::string("Texture: cut\0rest", 17) : other;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
        }
    }
    static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    std::string text;
    for (const std::string& line : lines) text += line + ends[random.below(5)];
    if (text.empty()) text = "\n";
    return text;
}

struct FormCase {
    const char* name;
    Feed feed;
    Form form;
};

class RewriteForms : public ::testing::TestWithParam<FormCase> {};

// Random meshes of every kind and version, with names holding a NUL, names
// longer than the small windows and bytes after the section; texts edited at
// random, at window sizes from two bytes up: every form gives what the
// merge must make of them, and the same details on standard error as the
// whole text replaced at once.
TEST_P(RewriteForms, GiveTheMergeOfRandomTexts) {
    static const std::size_t windows[] = {2, 3, 5, 8, 17, 64, 4096, TextLines::defaultWindow};
    std::size_t unchanged = 0;
    std::size_t differing = 0;
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        const MeshDesc desc = randomMesh(random);
        const Bytes mesh = testing::buildMesh(desc).bytes;
        TempDir dir;
        const std::string meshPath = dir.file(std::string("m") + testing::extensionOf(desc.kind));
        const std::string textPath = dir.file("m.txt");
        testing::writeText(textPath, randomText(desc, random));
        const std::size_t window = windows[random.below(sizeof windows / sizeof *windows)];
        SCOPED_TRACE("window " + std::to_string(window));

        MaterialText whole;
        TextOrigin origin;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(readMaterialText(textPath.c_str(), whole, origin));
        ::testing::internal::GetCapturedStderr();
        const Expected expected = expectedMerge(desc, testing::setOf(whole.views));
        const Bytes mergedBytes = testing::buildMesh(expected.merged).bytes;

        const Applied reference =
            applied(meshPath, mesh, [&] { return rewriteWith(Feed::Whole, Form::Synced, meshPath, textPath, window); });
        const Applied a = applied(
            meshPath, mesh, [&] { return rewriteWith(GetParam().feed, GetParam().form, meshPath, textPath, window); });
        EXPECT_EQ(a.output, expected.output) << a;
        EXPECT_EQ(a.errors, reference.errors) << a;
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"m" + std::string(testing::extensionOf(desc.kind)), "m.txt"}))
            << "nothing is left beside the mesh";
        if (!expected.fits) {
            ++differing;
            EXPECT_EQ(a.result, MergeResult::StructureDiffers) << a;
            EXPECT_EQ(a.mesh, mesh);
        } else {
            const bool same = mergedBytes == mesh;
            if (same) ++unchanged;
            EXPECT_EQ(a.result, same && GetParam().form == Form::Deferred ? MergeResult::Unchanged : MergeResult::Done)
                << a;
            EXPECT_EQ(a.mesh, mergedBytes) << a;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(unchanged, 0u) << "some texts change nothing";
    EXPECT_GT(differing, 0u) << "some texts do not fit";
}

INSTANTIATE_TEST_SUITE_P(Feeds, RewriteForms,
                         ::testing::Values(FormCase{"WholeSynced", Feed::Whole, Form::Synced},
                                           FormCase{"WholeDeferred", Feed::Whole, Form::Deferred},
                                           FormCase{"StreamedSynced", Feed::Streamed, Form::Synced},
                                           FormCase{"StreamedDeferred", Feed::Streamed, Form::Deferred}),
                         testing::CaseName());

// A mismatch found late removes the temporary: nothing is left beside the
// mesh, which keeps its bytes, after the warnings of the materials merged
// before it.
TEST(RewriteForms, AMismatchFoundLateLeavesNoTemporary) {
    MeshDesc desc;
    LevelDesc level;
    level.lodEntryCount = 1;
    level.materials = {testing::materialOf(1, "a.fx", "A", {"a.dds"}), testing::materialOf(2, "b.fx", "B", {})};
    desc.geoms = {GeomDesc{{level}}, GeomDesc{{level}}};
    const Bytes mesh = testing::buildMesh(desc).bytes;
    TempDir dir;
    const std::string meshPath = dir.file("m.staticMesh");
    const std::string textPath = dir.file("m.txt");
    testing::writeText(textPath, "geom\nlod\nShader: x.fx\nShader: y.fx\ngeom\nlod\nShader: z.fx\n");
    const Applied streamed =
        applied(meshPath, mesh, [&] { return rewriteWith(Feed::Streamed, Form::Synced, meshPath, textPath, 8); });
    EXPECT_EQ(streamed.result, MergeResult::StructureDiffers);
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
    text += "Shader: before.fx\nlod\ngeom 0\r\n  lod 0\r\n\r\n";
    text += "    Shader: " + std::string(40, 's') + ".fx\n   Technique: T\rType: 3\n";
    text += "Texture: a.dds\nTexture: \nTexture: " + std::string(45, 't') + "\n";
    text += "Textures: " + std::string(30, 'x') + "\nShader plain.fx\nTexture : b.dds\n";
    text += "Texturesssssssssssssssssss    : c.dds\n";
    text += "Technique: later\nType: " + std::string(30, 'q') + "\nType: -12" + std::string(30, '7') + "z\n";
    text += std::string(30, ' ') + "Texture: behind.dds\n";
    text += "Shader: nul" + std::string(1, '\0') + std::string(40, 'h') + "\nTexture: z.dds\r";
    text += "LOD\nSHADER:\tcase.fx\n" + std::string(35, '\x80') + "Type: 9\n";
    text += "geometry\nlod\n" + std::string(20, '\t') + "\nShader: last.fx\nTexture: end.dds";
    return text;
}

std::string setText(const MaterialViews& views) {
    std::string out;
    std::size_t level = 0;
    std::size_t material = 0;
    for (std::size_t g = 0; g < views.geomCount(); ++g) {
        out += "G\n";
        for (std::size_t l = 0; l < views.levelCount(g); ++l, ++level) {
            out += " L\n";
            for (std::size_t m = 0; m < views.materialCount(level); ++m, ++material) {
                const MaterialView& v = views.materials[material];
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
            const TextMaterial& m = stream.material();
            out += "  M [" + std::string(m.shader) + "][" + std::string(m.technique) + "] " + std::to_string(m.type);
            for (const std::string_view t : m.textures) out += " [" + std::string(t) + "]";
            out += "\n";
            break;
        }
        case MaterialTextStream::Part::End: return out;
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
    ASSERT_NE(wholeDetails, "");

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
        ASSERT_EQ(text.counts.levelMaterials.size(), whole.views.levelFirstMaterial.size());
        for (std::size_t l = 0; l < text.counts.levelMaterials.size(); ++l)
            EXPECT_EQ(text.counts.levelMaterials[l], whole.views.materialCount(l));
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
    for (const auto& geom : wholeOrigin.materialLines)
        for (const auto& level : geom) wholeLines.insert(wholeLines.end(), level.begin(), level.end());
    std::vector<std::size_t> lines;
    MaterialTextStream stream(text.file.get(), text.length, 7);
    for (auto part = stream.next(); part != MaterialTextStream::Part::End; part = stream.next()) {
        ASSERT_NE(part, MaterialTextStream::Part::Failed);
        if (part == MaterialTextStream::Part::Material) lines.push_back(stream.material().line);
    }
    EXPECT_EQ(lines, wholeLines);
    EXPECT_FALSE(lines.empty());
}

}  // namespace
}  // namespace morv
