// Writes the seed corpora of the fuzz targets: a few small valid meshes per
// kind and version, their exported texts, a few hand-written texts that touch
// the reader's rules, and the texts of the apply target's fixed meshes.
// Usage: make_seeds <corpus root>; each target gets a directory named after it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/mesh_builder.h"

namespace {

using morv::MeshKind;
using morv::testing::MeshDesc;

class SeedDir {
public:
    SeedDir(const std::filesystem::path& root, const std::string& target) : dir_(root / target) {
        std::filesystem::create_directories(dir_);
    }
    void add(const std::vector<std::uint8_t>& bytes) {
        const auto path = dir_ / ("seed-" + std::to_string(count_++));
        morv::fuzz::writeFile(path.string(), bytes);
    }
    void add(const std::string& text) { add(std::vector<std::uint8_t>(text.begin(), text.end())); }
    int count() const { return count_; }

private:
    std::filesystem::path dir_;
    int count_ = 0;
};

// A small mesh with the odd corners the loader must take: a name holding NUL,
// an unknown version, a primitive type other than a triangle list.
MeshDesc oddMesh(MeshKind kind, std::uint32_t version) {
    MeshDesc desc;
    desc.kind = kind;
    desc.version = version;
    desc.primitiveType = 5;
    morv::testing::LevelDesc level;
    level.lodEntryCount = 1;
    level.skinnedItemCounts = {1};
    morv::testing::MaterialDesc m;
    m.type = 3;
    m.shader = std::string("sh\0ader", 7);
    m.technique = "tech";
    m.textures = {"t0", std::string("t\0001", 3), ""};
    level.materials = {m, m};
    desc.geoms = {{{level}}, {{}}};
    return desc;
}

const char* handWrittenTexts[] = {
    "// FILE: x.staticMesh\n//\n\ngeom0\n lod0\n\n  Shader: a.fx\n  Technique: T\n  Type: 2\n   Texture: t.tga\n\n",
    "\xEF\xBB\xBFgeom\r\nLOD\r\n  shader: s\r\n  TECHNIQUE:t\r\n  type: -2147483648\r\n  texture: x\r\n",
    "geom\rlod\rShader:\rType: 4294967297\rTexture:\r\n\n\rTexture: \x80\xFFname \n",
    "Shader: orphan\nlod\ngeom\nTexture: orphan\nlod\nShaderX: p\nTypes: +12junk\nTexturesfoo\n",
    "geom\n lod\n  Shader: a\0hidden\n  Technique: \t\x01 b \n  Type: -0\n",
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const MeshKind kinds[] = {MeshKind::StaticMesh, MeshKind::BundledMesh, MeshKind::SkinnedMesh};
    const char* loadTargets[] = {"fuzz_mesh_load_static", "fuzz_mesh_load_bundled", "fuzz_mesh_load_skinned"};
    const std::uint32_t versions[] = {4, 5, 6, 10, 11, 12};

    SeedDir texts(root, "fuzz_material_text");
    for (const char* text : handWrittenTexts) texts.add(std::string(text));
    texts.add(std::string("geom\n lod\n  Shader: a\0hidden\n", 28));

    // The range reader's inputs: kind, window, then the mesh.
    SeedDir ranges(root, "fuzz_range_reader");
    const std::uint8_t windows[] = {0, 2, 40, 255};
    for (int k = 0; k < 3; ++k) {
        SeedDir meshes(root, loadTargets[k]);
        std::uint64_t seed = 1;
        for (const std::uint32_t version : versions) {
            std::vector<MeshDesc> descs = {oddMesh(kinds[k], version)};
            // A few random meshes, kept small so mutations stay fast.
            for (int found = 0; found < 3; ++seed) {
                morv::testing::Entropy entropy(seed);
                MeshDesc desc = morv::testing::randomRoundTripMesh(entropy);
                desc.kind = kinds[k];
                desc.version = version;
                if (morv::testing::buildMesh(desc).bytes.size() > 1500) continue;
                descs.push_back(desc);
                ++found;
            }
            for (const MeshDesc& desc : descs) {
                const std::vector<std::uint8_t> bytes = morv::testing::buildMesh(desc).bytes;
                meshes.add(bytes);
                std::vector<std::uint8_t> ranged{static_cast<std::uint8_t>(k), windows[ranges.count() % 4]};
                ranged.insert(ranged.end(), bytes.begin(), bytes.end());
                ranges.add(ranged);
                const std::string path = std::string("seed") + morv::fuzz::extensionOf(desc.kind);
                texts.add(morv::fuzz::materialText(path.c_str(), morv::testing::expectedMaterials(desc)));
            }
        }
        if (kinds[k] == MeshKind::StaticMesh) meshes.add(morv::testing::buildMesh(morv::testing::crateExample()).bytes);
        std::printf("%s: %d seeds\n", loadTargets[k], meshes.count());
    }
    std::printf("fuzz_range_reader: %d seeds\n", ranges.count());
    std::printf("fuzz_material_text: %d seeds\n", texts.count());

    // The round trip reads its input as the builder's random numbers.
    SeedDir entropy(root, "fuzz_round_trip");
    morv::testing::Entropy filler(99);
    for (const std::size_t length : {0u, 16u, 64u, 128u, 256u, 512u, 1024u, 2048u}) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(filler.next());
        entropy.add(bytes);
    }
    std::printf("fuzz_round_trip: %d seeds\n", entropy.count());

    // The apply target's meshes share one structure: their texts fit all of
    // them; edited copies differ in names, texture counts and structure.
    SeedDir apply(root, "fuzz_apply_text");
    for (const MeshDesc& desc : morv::fuzz::applyMeshes()) {
        const std::string path = std::string("fixed") + morv::fuzz::extensionOf(desc.kind);
        const morv::MaterialSet materials = morv::testing::expectedMaterials(desc);
        apply.add(morv::fuzz::materialText(path.c_str(), materials));
        if (desc.kind != MeshKind::StaticMesh) continue;
        morv::MaterialSet edited = materials;
        edited[0][0][0].shader = "a much longer shader name.fx";
        edited[0][0][1].textures.push_back("extra.tga");
        edited[0][1][0].textures.clear();
        edited[1][0][0].type = 7;
        apply.add(morv::fuzz::materialText(path.c_str(), edited));
        morv::MaterialSet fewer = materials;
        fewer[0][0].pop_back();
        apply.add(morv::fuzz::materialText(path.c_str(), fewer));
        fewer = materials;
        fewer.pop_back();
        apply.add(morv::fuzz::materialText(path.c_str(), fewer));
    }
    std::printf("fuzz_apply_text: %d seeds\n", apply.count());
    return 0;
}
