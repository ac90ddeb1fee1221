/*
 * Backs the fuzz targets with one lazily made scratch directory per process, file helpers that
 * abort on failure, and in-memory builders for mesh sections and material texts. The set
 * comparisons all go through one walk over nodes, levels and materials, and differ only in the
 * test they apply to a pair of materials. The section builder appends words and length-prefixed
 * names to a growing byte vector, asking the layout functions which fields a kind and version has.
 * The directory is the only state kept between calls.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "materialtext/material_text_writer.h"
#include "mesh/mesh_file.h"
#include "mesh/mesh_layout.h"
#include "tests/support/material_set_text.h"

namespace morv::fuzz {
namespace {

std::string makeScratchDir() {
    // fuzz/run names a directory it removes when done, so a crashed run
    // leaves nothing behind.
    const char* given = std::getenv("MORV_FUZZ_SCRATCH");
    std::string base = given != nullptr && *given != '\0' ? given : "/dev/shm";
    struct stat info {};
    // This test covers the directory named in the environment as well as the default, so an
    // unusable one falls back to TMPDIR or /tmp instead of failing. The fallback itself is not
    // tested here; mkdtemp fails on a bad one and the process aborts.
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/morv-fuzz-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void appendWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    std::uint8_t bytes[layout::wordSize];
    layout::encodeWord(word, bytes);
    out.insert(out.end(), bytes, bytes + layout::wordSize);
}

// The length goes first and no terminator follows, so a name holding NUL keeps all its bytes:
// "Opaque" becomes the word 6 and six characters.
void appendName(std::vector<std::uint8_t>& out, const std::string& name) {
    appendWord(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

// One material block in the layout the loader reads.
void appendMaterialBlock(const Material& material, MeshKind kind, std::uint32_t version,
                         std::vector<std::uint8_t>& out) {
    // The cast keeps the bits of a negative type: -1 is written as 4294967295.
    if (layout::hasMaterialType(kind)) appendWord(out, static_cast<std::uint32_t>(material.type));
    appendName(out, material.shader);
    appendName(out, material.technique);
    appendWord(out, static_cast<std::uint32_t>(material.textures.size()));
    for (const std::string& texture : material.textures) appendName(out, texture);
    for (std::uint32_t word : material.trailerWords) appendWord(out, word);
    if (layout::hasExtraTrailer(kind, version))
        for (std::uint32_t word : material.extraTrailerWords) appendWord(out, word);
}

}  // namespace

void silenceStdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("freopen /dev/null");
}

const std::string& scratchDir() {
    // The destructor runs at normal exit but not after std::abort, so a failed check leaves the
    // directory in place. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    struct Owned {
        std::string path = makeScratchDir();
        ~Owned() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Owned dir;
    return dir.path;
}

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (stream == nullptr) return names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    MORV_FUZZ_CHECK(file != nullptr);
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells a complete
    // read from a broken one.
    MORV_FUZZ_CHECK(std::ferror(file) == 0);
    std::fclose(file);
    return bytes;
}

void writeFile(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    MORV_FUZZ_CHECK(file != nullptr);
    // The bytes are written as one item, so anything short of the full length gives 0. An empty
    // file skips the call, since fwrite returns 0 for a zero size too.
    MORV_FUZZ_CHECK(length == 0 || std::fwrite(bytes, length, 1, file) == 1);
    // Buffered bytes may reach the file only here, so a full disk can first show up in this
    // result.
    MORV_FUZZ_CHECK(std::fclose(file) == 0);
}

bool sameMaterial(const Material& a, const Material& b) {
    return a.type == b.type && a.shader == b.shader && a.technique == b.technique && a.textures == b.textures &&
           a.trailerWords == b.trailerWords && a.extraTrailerWords == b.extraTrailerWords;
}

namespace {

// Sizes are compared at each depth before anything is indexed, so b is never read past its end and
// same only sees materials at matching positions.
template <typename Same>
bool sameSets(const MaterialSet& a, const MaterialSet& b, Same same) {
    if (a.size() != b.size()) return false;
    for (std::size_t g = 0; g < a.size(); ++g) {
        if (a[g].size() != b[g].size()) return false;
        for (std::size_t l = 0; l < a[g].size(); ++l) {
            if (a[g][l].size() != b[g][l].size()) return false;
            for (std::size_t m = 0; m < a[g][l].size(); ++m)
                if (!same(a[g][l][m], b[g][l][m])) return false;
        }
    }
    return true;
}

}  // namespace

bool sameMaterials(const MaterialSet& a, const MaterialSet& b) { return sameSets(a, b, sameMaterial); }

// Trailer words are left out, so sets that differ only there count as equal.
bool sameTextContent(const MaterialSet& a, const MaterialSet& b) {
    return sameSets(a, b, [](const Material& x, const Material& y) {
        return x.type == y.type && x.shader == y.shader && x.technique == y.technique && x.textures == y.textures;
    });
}

bool sameStructure(const MaterialSet& a, const MaterialSet& b) {
    // With a test that accepts each pair, only the counts decide. Texture counts are not part of
    // the structure: materials with one and two textures still match.
    return sameSets(a, b, [](const Material&, const Material&) { return true; });
}

std::vector<std::uint8_t> materialSection(const MaterialSet& materials, MeshKind kind, std::uint32_t version) {
    std::vector<std::uint8_t> out;
    for (const GeomNode& geom : materials) {
        for (const LodNode& level : geom) {
            // Only the material count of each level is written, 0 for an empty one. The numbers of
            // nodes and levels are not in the section, so they must come from the bytes in front
            // of it.
            appendWord(out, static_cast<std::uint32_t>(level.size()));
            for (const Material& material : level) appendMaterialBlock(material, kind, version, out);
        }
    }
    return out;
}

std::vector<std::uint8_t> materialText(const char* meshPath, const MaterialSet& set) {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* stream = ::open_memstream(&text, &length);
    MORV_FUZZ_CHECK(stream != nullptr);
    testing::writeMaterialSet(stream, meshPath, set);
    // text and length are only dependable once the stream is flushed or closed, so the close must
    // come before the copy. The buffer is then the caller's to free.
    MORV_FUZZ_CHECK(std::fclose(stream) == 0);
    std::vector<std::uint8_t> bytes(text, text + length);
    std::free(text);
    return bytes;
}

std::vector<testing::MeshDesc> applyMeshes() {
    using testing::LevelDesc;
    using testing::MaterialDesc;
    using testing::MeshDesc;
    const auto material = [](std::int32_t type, std::string shader, std::string technique,
                             std::vector<std::string> textures) {
        MaterialDesc m = testing::materialOf(type, std::move(shader), std::move(technique), std::move(textures));
        // Twelve different values make a lost or swapped trailer word show up in a comparison.
        m.trailerWords = {1, 2, 3, 4, 5, 6};
        m.extraTrailerWords = {7, 8, 9, 10, 11, 12};
        return m;
    };
    const auto shaped = [&](MeshKind kind, std::uint32_t version) {
        MeshDesc desc;
        desc.kind = kind;
        desc.version = version;
        desc.vertexCount = 4;
        desc.indexCount = 6;
        LevelDesc nearLevel;
        nearLevel.lodEntryCount = 1;
        nearLevel.skinnedItemCounts = {1, 0};
        nearLevel.materials = {material(0, "plain.fx", "Opaque", {"a/base.tga", "a/normal.tga"}),
                               material(2, "glass.fx", "Alpha", {"a/glass.tga"})};
        LevelDesc farLevel;
        farLevel.lodEntryCount = 1;
        farLevel.skinnedItemCounts = {2};
        farLevel.materials = {material(0, "plain.fx", "Opaque", {"a/low.tga"})};
        LevelDesc shadowLevel;
        // Covers the edge values in one material: a negative type, an empty technique and no
        // textures.
        shadowLevel.materials = {material(-1, "shadow.fx", "", {})};
        // The first node has levels of two and one materials, the second a single level of one.
        // The seed generator edits materials by these positions, so a smaller shape would make it
        // index out of range.
        desc.geoms = {{{nearLevel, farLevel}}, {{shadowLevel}}};
        // The length is given because the literal holds a NUL: 4 + 1 + 5 = 10 bytes, where the
        // plain constructor would stop after "tail".
        desc.trailingBytes = std::string("tail\0bytes", 10);
        return desc;
    };
    return {shaped(MeshKind::StaticMesh, 11), shaped(MeshKind::BundledMesh, 10), shaped(MeshKind::SkinnedMesh, 4)};
}

}  // namespace morv::fuzz
