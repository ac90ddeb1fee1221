// Writes the benchmark's input meshes with the test suite's mesh builder.
//
//   morv_bench_generate large PATH VERTEX_MIB   a StaticMesh with VERTEX_MIB MiB
//                                               of vertex data and 8 materials
//   morv_bench_generate materials PATH COUNT    a StaticMesh with COUNT materials
//                                               of 3 textures, names of 20-60 bytes
//   morv_bench_generate small DIR COUNT         COUNT StaticMeshes of about 100 KiB
//   morv_bench_generate tiny DIR COUNT          COUNT StaticMeshes of about 1 KiB, for
//                                               folders of many meshes
//   morv_bench_generate textured DIR COUNT ROOT FILES
//                                               COUNT StaticMeshes as small's, whose
//                                               textures name files of ROOT, and ROOT
//                                               with FILES empty files in folders of 200
//                                               (of the references 1 % in other letter
//                                               case and separators, 1 % missing)
//
// The large mesh is built without its vertex data, which is then streamed
// into its place in 1 MiB pieces, so that a 1 GiB file never sits in memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh_layout.h"
#include "tests/support/mesh_builder.h"

namespace {

using morv::testing::BuiltMesh;
using morv::testing::Entropy;
using morv::testing::MaterialDesc;
using morv::testing::MeshDesc;

constexpr std::uint32_t vertexStride = 32;

// A path-like name of 20-60 bytes that reads back unchanged.
std::string benchName(Entropy& entropy, const char* suffix) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_/";
    const std::size_t length = 20 + entropy.below(41);
    std::string name = "m";
    while (name.size() + std::strlen(suffix) < length) name.push_back(alphabet[entropy.below(sizeof alphabet - 1)]);
    name.append(suffix);
    name.resize(length);
    return name;
}

MaterialDesc benchMaterial(Entropy& entropy) {
    MaterialDesc m;
    m.type = static_cast<std::int32_t>(entropy.below(8));
    m.shader = benchName(entropy, ".fx");
    m.technique = benchName(entropy, "");
    for (int t = 0; t < 3; ++t) m.textures.push_back(benchName(entropy, ".dds"));
    for (std::uint32_t& w : m.trailerWords) w = entropy.next();
    for (std::uint32_t& w : m.extraTrailerWords) w = entropy.next();
    return m;
}

// A StaticMesh of version 11 whose materials are spread over geoms x levels.
MeshDesc benchMesh(Entropy& entropy, std::uint32_t geoms, std::uint32_t levels, std::uint64_t materials,
                   std::uint32_t vertexCount) {
    MeshDesc desc;
    desc.kind = morv::MeshKind::StaticMesh;
    desc.version = 11;
    desc.attributeCount = 3;
    desc.vertexStride = vertexStride;
    desc.vertexCount = vertexCount;
    desc.indexCount = 3000;
    const std::uint64_t perLevel = materials / (geoms * levels);
    std::uint64_t left = materials;
    desc.geoms.resize(geoms);
    for (auto& geom : desc.geoms) {
        geom.levels.resize(levels);
        for (auto& level : geom.levels) {
            level.lodEntryCount = 2;
            const std::uint64_t count = &level == &desc.geoms.back().levels.back() ? left : perLevel;
            for (std::uint64_t m = 0; m < count; ++m) level.materials.push_back(benchMaterial(entropy));
            left -= count;
        }
    }
    return desc;
}

bool writeBytes(std::FILE* out, const std::uint8_t* bytes, std::size_t length) {
    return length == 0 || std::fwrite(bytes, length, 1, out) == 1;
}

bool writeFile(const std::string& path, const BuiltMesh& built) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = writeBytes(out, built.bytes.data(), built.bytes.size());
    return std::fclose(out) == 0 && ok;
}

std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return morv::layout::decodeWord(bytes.data() + offset);
}

int large(const std::string& path, std::uint64_t vertexMiB) {
    const std::uint64_t vertexBytes = vertexMiB << 20;
    const std::uint64_t vertexCount = vertexBytes / vertexStride;
    if (vertexCount > UINT32_MAX) return 2;
    Entropy entropy(1);
    MeshDesc desc = benchMesh(entropy, 2, 2, 8, 0);
    const BuiltMesh built = buildMesh(desc);
    // Without vertices the vertex data would start right after vertexCount.
    const std::size_t countAt = 25 + 4 * desc.geoms.size() + 4 + 8 * desc.attributeCount + 4 + 4;
    if (wordAt(built.bytes, countAt - 4) != vertexStride || wordAt(built.bytes, countAt) != 0 ||
        wordAt(built.bytes, countAt + 4) != desc.indexCount) {
        std::fprintf(stderr, "morv_bench_generate: unexpected layout\n");
        return 1;
    }
    std::vector<std::uint8_t> head(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(countAt + 4));
    morv::layout::encodeWord(static_cast<std::uint32_t>(vertexCount), head.data() + countAt);

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 1;
    bool ok = writeBytes(out, head.data(), head.size());
    std::vector<std::uint64_t> piece((std::size_t{1} << 20) / 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t left = vertexCount * vertexStride; ok && left > 0;) {
        for (std::uint64_t& w : piece) {  // xorshift64: cheap, deterministic, not uniform bytes
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size() * 8));
        ok = writeBytes(out, reinterpret_cast<const std::uint8_t*>(piece.data()), n);
        left -= n;
    }
    ok = ok && writeBytes(out, built.bytes.data() + countAt + 4, built.bytes.size() - countAt - 4);
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

int materials(const std::string& path, std::uint64_t count) {
    Entropy entropy(2);
    const BuiltMesh built = buildMesh(benchMesh(entropy, 10, 4, count, 1000));
    return writeFile(path, built) ? 0 : 1;
}

int small(const std::string& directory, std::uint64_t count) {
    Entropy entropy(3);
    for (std::uint64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/mesh%05llu.staticMesh", static_cast<unsigned long long>(i));
        // 3200 vertices of 32 bytes: about 100 KiB with the index data.
        const BuiltMesh built = buildMesh(benchMesh(entropy, 1, 2, 4, 3200));
        if (!writeFile(directory + name, built)) return 1;
    }
    return 0;
}

int tiny(const std::string& directory, std::uint64_t count) {
    Entropy entropy(4);
    for (std::uint64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/mesh%06llu.staticMesh", static_cast<unsigned long long>(i));
        MeshDesc desc = benchMesh(entropy, 1, 1, 4, 8);
        desc.indexCount = 12;
        const BuiltMesh built = buildMesh(desc);
        if (!writeFile(directory + name, built)) return 1;
    }
    return 0;
}

// The path below the root of texture file i.
std::string texturePath(std::uint64_t i, const char* format) {
    char path[64];
    std::snprintf(path, sizeof path, format, static_cast<unsigned long long>(i / 200),
                  static_cast<unsigned long long>(i));
    return path;
}

int textured(const std::string& directory, std::uint64_t count, const std::string& root, std::uint64_t files) {
    if (files == 0) return 2;
    for (std::uint64_t i = 0; i < files; ++i) {
        if (i % 200 == 0) {
            const std::string folder = root + "/" + texturePath(i, "textures/set%04llu");
            std::filesystem::create_directories(folder);
        }
        std::FILE* out =
            std::fopen((root + "/" + texturePath(i, "textures/set%04llu/texture_%06llu.dds")).c_str(), "wb");
        if (out == nullptr || std::fclose(out) != 0) return 1;
    }
    Entropy entropy(5);
    for (std::uint64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/mesh%05llu.staticMesh", static_cast<unsigned long long>(i));
        MeshDesc desc = benchMesh(entropy, 1, 2, 4, 3200);
        for (auto& level : desc.geoms.front().levels)
            for (MaterialDesc& material : level.materials)
                for (std::string& texture : material.textures) {
                    const std::uint32_t kind = entropy.below(100);
                    const std::uint64_t file = entropy.next() % files;
                    texture = texturePath(file, kind == 0   ? "Textures\\Set%04llu\\Texture_%06llu.DDS"
                                                : kind == 1 ? "textures/set%04llu/missing_%06llu.dds"
                                                            : "textures/set%04llu/texture_%06llu.dds");
                }
        if (!writeFile(directory + name, buildMesh(desc))) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4) {
        const std::string what = argv[1];
        const std::uint64_t number = std::strtoull(argv[3], nullptr, 10);
        if (what == "large") return large(argv[2], number);
        if (what == "materials") return materials(argv[2], number);
        if (what == "small") return small(argv[2], number);
        if (what == "tiny") return tiny(argv[2], number);
    }
    if (argc == 6 && std::string(argv[1]) == "textured")
        return textured(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4], std::strtoull(argv[5], nullptr, 10));
    std::fprintf(
        stderr,
        "usage: morv_bench_generate large PATH VERTEX_MIB | materials PATH COUNT | small DIR COUNT | tiny DIR COUNT"
        " | textured DIR COUNT ROOT FILES\n");
    return 2;
}
