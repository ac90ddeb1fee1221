// The mesh loader on arbitrary bytes, for the kind given by MORV_FUZZ_KIND.
// Beyond not crashing: a successful parse must place the material section
// inside the file, and the file rebuilt from its first part, the re-serialised
// materials and its trailing bytes must parse to the same materials.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mesh/mesh_file.h"
#include "tests/support/in_memory.h"
#include "tests/support/mesh_builder.h"

#ifndef MORV_FUZZ_KIND
#error "MORV_FUZZ_KIND must name the mesh kind, e.g. StaticMesh"
#endif

namespace {

constexpr morv::MeshKind fuzzedKind = morv::MeshKind::MORV_FUZZ_KIND;

bool hasShapeOfCounts(const morv::MeshFile& mesh) {
    if (mesh.materials().size() != mesh.geomCount() || mesh.lodCounts().size() != mesh.geomCount()) return false;
    for (std::size_t g = 0; g < mesh.materials().size(); ++g)
        if (mesh.materials()[g].size() != mesh.lodCounts()[g]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A good mesh parsed first sets both offsets: a failed parse must set them anew.
    static const morv::testing::MeshDesc earlierDesc = morv::fuzz::applyMeshes().front();
    static const morv::testing::BuiltMesh earlier = morv::testing::buildMesh(earlierDesc);
    morv::MeshFile mesh;
    MORV_FUZZ_CHECK(morv::testing::parseBytes(mesh, earlierDesc.kind, earlier.bytes.data(), earlier.bytes.size()));
    MORV_FUZZ_CHECK(mesh.materialSectionEnd() != 0);
    if (!morv::testing::parseBytes(mesh, fuzzedKind, data, size)) {
        MORV_FUZZ_CHECK(mesh.materialSectionOffset() == 0);
        MORV_FUZZ_CHECK(mesh.materialSectionEnd() == 0);
        MORV_FUZZ_CHECK(mesh.materials().empty());
        return 0;
    }
    const auto offset = static_cast<std::size_t>(mesh.materialSectionOffset());
    const auto sectionEnd = static_cast<std::size_t>(mesh.materialSectionEnd());
    MORV_FUZZ_CHECK(offset <= sectionEnd);
    MORV_FUZZ_CHECK(sectionEnd <= size);
    MORV_FUZZ_CHECK(hasShapeOfCounts(mesh));

    std::vector<std::uint8_t> rebuilt(data, data + offset);
    const std::vector<std::uint8_t> section =
        morv::fuzz::materialSection(mesh.materials(), mesh.kind(), mesh.version());
    rebuilt.insert(rebuilt.end(), section.begin(), section.end());
    rebuilt.insert(rebuilt.end(), data + sectionEnd, data + size);

    morv::MeshFile again;
    MORV_FUZZ_CHECK(morv::testing::parseBytes(again, fuzzedKind, rebuilt.data(), rebuilt.size()));
    MORV_FUZZ_CHECK(again.materialSectionOffset() == offset);
    MORV_FUZZ_CHECK(again.materialSectionEnd() == offset + section.size());
    MORV_FUZZ_CHECK(again.version() == mesh.version());
    MORV_FUZZ_CHECK(again.lodCounts() == mesh.lodCounts());
    MORV_FUZZ_CHECK(morv::fuzz::sameMaterials(again.materials(), mesh.materials()));
    return 0;
}
