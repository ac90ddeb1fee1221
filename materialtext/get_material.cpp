#include "materialtext/get_material.h"

#include "materialtext/material_text_writer.h"
#include "mesh/mesh_file.h"
#include "model/console.h"
#include "model/replacement_file.h"

namespace morv {

int getMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    {
        MeshFile mesh;
        if (mesh.extractMaterials(meshPath, set) != 0) {
            streamMessage("ERROR! Unable to import mesh!");
            return -2;
        }
    }  // the mesh's bytes are released before the text is written
    ReplacementFile file;
    // Devices and pipes (such as /dev/stdout) are written directly.
    if (file.begin(materialPath, ReplacementFile::Mode::Text, true) != 0) {
        streamMessage("ERROR! Unable to write material file!");
        return -2;
    }
    writeMaterialText(file.stream(), meshPath, set);
    if (file.commit(false) != 0) {
        streamMessage("ERROR! Unable to write material file!");
        return -2;
    }
    return -1;
}

}  // namespace morv
