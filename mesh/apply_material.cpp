/*
 * Reads the whole material text into a set before touching the mesh, so a text that fails to read
 * leaves the mesh as it was.
 */
#include "mesh/apply_material.h"

#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "model/console.h"

namespace morv {

int applyMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    if (readMaterialText(materialPath, set) != 0) {
        streamMessage("ERROR! unable to readMaterialText");
        return -2;
    }
    MeshFile mesh;
    if (mesh.applyMaterials(meshPath, set) != 0) {
        streamMessage("ERROR! Unable to update mesh file!");
        return -2;
    }
    // Success is -1, not 0.
    return -1;
}

}  // namespace morv
