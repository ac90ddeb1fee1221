// The apply path on arbitrary text against a fixed valid mesh of each kind.
// The application must succeed when the text has the mesh's structure and
// end in a structure message otherwise; a refused mesh keeps every byte, and
// a rewritten one loads again, with its first part and trailing bytes as they
// were and the text's names and types merged in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "mesh/views_feed.h"
#include "single/mesh_rewrite.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_set_text.h"

namespace {

struct Fixture {
    morv::MeshKind kind;
    std::string path;
    morv::testing::BuiltMesh built;
    morv::MaterialSet materials;
};

std::vector<Fixture> makeFixtures() {
    std::vector<Fixture> fixtures;
    for (const auto& desc : morv::fuzz::applyMeshes()) {
        Fixture& f = fixtures.emplace_back();
        f.kind = desc.kind;
        f.path = morv::fuzz::scratchDir() + "/fixed" + morv::fuzz::extensionOf(desc.kind);
        f.built = morv::testing::buildMesh(desc);
        f.materials = morv::testing::expectedMaterials(desc);
    }
    return fixtures;
}

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> all = makeFixtures();
    return all;
}

// The mesh's materials after the text is merged in: names and type from the
// text (no type in a SkinnedMesh), the mesh's own texture count, the text's
// texture names where it has them, the mesh's trailer words.
morv::MaterialSet merged(const morv::MaterialSet& mesh, const morv::MaterialSet& text, morv::MeshKind kind) {
    morv::MaterialSet result = mesh;
    for (std::size_t g = 0; g < result.size(); ++g)
        for (std::size_t l = 0; l < result[g].size(); ++l)
            for (std::size_t m = 0; m < result[g][l].size(); ++m) {
                morv::Material& out = result[g][l][m];
                const morv::Material& in = text[g][l][m];
                out.shader = in.shader;
                out.technique = in.technique;
                out.type = kind == morv::MeshKind::SkinnedMesh ? 0 : in.type;
                const std::size_t shared = std::min(out.textures.size(), in.textures.size());
                for (std::size_t t = 0; t < shared; ++t) out.textures[t] = in.textures[t];
            }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    fixtures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morv::FileBuffer text;
    morv::testing::fillBuffer(text, data, size);
    // The names are applied as views into the text's own bytes, as the
    // command applies them.
    morv::MaterialViews views;
    morv::parseMaterialText(text, views, nullptr, std::nullopt);
    const morv::MaterialSet set = morv::testing::setOf(views);

    for (const Fixture& f : fixtures()) {
        const auto& original = f.built.bytes;
        morv::fuzz::writeFile(f.path, original);
        const bool fits = morv::fuzz::sameStructure(set, f.materials);
        const morv::ViewsFeed feed(views);
        const morv::MergeResult result = morv::rewriteMesh(f.path.c_str(), feed.feed(), morv::MergeListener{});
        MORV_FUZZ_CHECK(result == (fits ? morv::MergeResult::Done : morv::MergeResult::StructureDiffers));
        MORV_FUZZ_CHECK(morv::fuzz::entriesOf(morv::fuzz::scratchDir()).size() == 1);

        const auto after = morv::fuzz::readFile(f.path);
        if (!fits) {
            MORV_FUZZ_CHECK(after == original);
        } else {
            morv::MeshFile reloaded;
            MORV_FUZZ_CHECK(reloaded.load(f.path.c_str()));
            const auto offset = static_cast<std::size_t>(reloaded.materialSectionOffset());
            MORV_FUZZ_CHECK(offset == f.built.materialSectionOffset);
            MORV_FUZZ_CHECK(
                std::equal(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(offset), after.begin()));
            const std::size_t tail = original.size() - f.built.materialSectionEnd;
            MORV_FUZZ_CHECK(reloaded.materialSectionEnd() + tail == after.size());
            MORV_FUZZ_CHECK(std::equal(original.end() - static_cast<std::ptrdiff_t>(tail), original.end(),
                                       after.end() - static_cast<std::ptrdiff_t>(tail)));
            MORV_FUZZ_CHECK(morv::fuzz::sameMaterials(reloaded.materials(), merged(f.materials, set, f.kind)));
        }
        std::remove(f.path.c_str());
    }
    return 0;
}
