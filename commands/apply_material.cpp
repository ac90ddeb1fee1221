#include "commands/apply_material.h"

#include <new>

#include "io/console.h"
#include "io/message_texts.h"
#include "io/platform.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"

namespace morv {
namespace {

// "-" as the material path is standard input; a file really named "-" is
// reached as "./-".
int readText(const char* materialPath, MaterialSet& set) {
    const bool standardInput = materialPath[0] == '-' && materialPath[1] == '\0';
    if (standardInput) return readMaterialText(platform::binaryStandardInput(), set);
    return readMaterialText(materialPath, set);
}

}  // namespace

int applyMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    try {
        if (readText(materialPath, set) != 0) {
            streamMessage(text::unableToReadMaterialText);
            return -2;
        }
    } catch (const std::bad_alloc&) {
        streamMessage(text::outOfMemory);
        streamMessage(text::unableToReadMaterialText);
        return -2;
    }
    try {
        MeshFile mesh;
        if (mesh.applyMaterials(meshPath, set) != 0) {
            streamMessage(text::unableToUpdateMeshFile);
            return -2;
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has closed the files and removed the temporary.
        streamMessage(text::outOfMemory);
        streamMessage(text::unableToUpdateMeshFile);
        return -2;
    }
    return -1;
}

}  // namespace morv
