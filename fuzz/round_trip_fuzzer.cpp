// Export and apply back, searched instead of sampled: the bytes drive the
// mesh builder to a valid mesh, whose materials are exported with
// -getMaterial and applied back unedited with -applyMaterial; the mesh file
// must come out byte for byte as it was, with no temporary left behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "single/apply_material.h"
#include "single/get_material.h"
#include "tests/support/in_memory.h"
#include "tests/support/material_set_text.h"
#include "tests/support/mesh_builder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    morv::fuzz::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    testing::Entropy entropy(data, size);
    const testing::MeshDesc desc = testing::randomRoundTripMesh(entropy);
    const testing::BuiltMesh built = testing::buildMesh(desc);
    const MaterialSet expected = testing::expectedMaterials(desc);

    // In memory: the loader finds what the builder wrote, and the text
    // carries every name and type through.
    MeshFile mesh;
    MORV_FUZZ_CHECK(testing::parseBytes(mesh, desc.kind, built.bytes.data(), built.bytes.size()));
    MORV_FUZZ_CHECK(mesh.materialSectionOffset() == built.materialSectionOffset);
    MORV_FUZZ_CHECK(mesh.materialSectionEnd() == built.materialSectionEnd);
    MORV_FUZZ_CHECK(fuzz::sameMaterials(mesh.materials(), expected));

    const std::string& dir = fuzz::scratchDir();
    const std::string meshPath = dir + "/mesh" + fuzz::extensionOf(desc.kind);
    const std::string textPath = dir + "/mesh.txt";
    const auto text = fuzz::materialText(meshPath.c_str(), mesh.materials());
    FileBuffer textBuffer;
    testing::fillBuffer(textBuffer, text.data(), text.size());
    const MaterialSet fromText = testing::parseMaterialSet(textBuffer);
    MORV_FUZZ_CHECK(fuzz::sameTextContent(fromText, expected));

    // Through the two commands, on files.
    fuzz::writeFile(meshPath, built.bytes);
    MORV_FUZZ_CHECK(getMaterial(meshPath.c_str(), textPath.c_str()) == CommandResult::Done);
    MORV_FUZZ_CHECK(fuzz::readFile(textPath) == text);
    MORV_FUZZ_CHECK(applyMaterial(meshPath.c_str(), textPath.c_str()) == CommandResult::Done);
    MORV_FUZZ_CHECK(fuzz::readFile(meshPath) == built.bytes);
    MORV_FUZZ_CHECK((fuzz::entriesOf(dir) ==
                     std::vector<std::string>{"mesh" + std::string(fuzz::extensionOf(desc.kind)), "mesh.txt"}));
    std::remove(meshPath.c_str());
    std::remove(textPath.c_str());
    return 0;
}
