#include "commands/apply_material.h"

#include <new>

#include "commands/text_details.h"
#include "io/console.h"
#include "io/message_texts.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"

namespace morv {

int applyMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    TextOrigin origin;
    try {
        if (readTextOf(materialPath, set, origin) != 0) {
            streamMessage(text::unableToReadMaterialText);
            return -2;
        }
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(materialPath);
        streamMessage(text::unableToReadMaterialText);
        return -2;
    }
    noteTextOfAnotherMesh(materialPath, origin, meshPath);
    try {
        MeshFile mesh;
        if (mesh.applyMaterials(meshPath, set, countDetails(materialPath, origin)) != 0) {
            streamMessage(text::unableToUpdateMeshFile);
            return -2;
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has closed the files and removed the temporary.
        outOfMemoryMessage(meshPath);
        streamMessage(text::unableToUpdateMeshFile);
        return -2;
    }
    return -1;
}

}  // namespace morv
