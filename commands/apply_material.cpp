#include "commands/apply_material.h"

#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "io/console.h"
#include "io/message_texts.h"

namespace morv {

int applyMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    if (readMaterialText(materialPath, set) != 0) {
        streamMessage(text::unableToReadMaterialText);
        return -2;
    }
    MeshFile mesh;
    if (mesh.applyMaterials(meshPath, set) != 0) {
        streamMessage(text::unableToUpdateMeshFile);
        return -2;
    }
    return -1;
}

}  // namespace morv
