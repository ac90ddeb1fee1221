#include "commands/get_material.h"

#include "materialtext/material_text_writer.h"
#include "mesh/mesh_file.h"
#include "io/console.h"
#include "io/replacement_file.h"
#include "io/message_texts.h"

namespace morv {

int getMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    {
        MeshFile mesh;
        if (mesh.extractMaterials(meshPath, set) != 0) {
            streamMessage(text::unableToImportMesh);
            return -2;
        }
    }  // the mesh's bytes are released before the text is written
    ReplacementFile file;
    // Devices and pipes (such as /dev/stdout) are written directly.
    if (file.begin(materialPath, ReplacementFile::Mode::Text, ReplacementFile::SpecialTarget::WriteDirectly) != 0) {
        streamMessage(text::unableToWriteMaterialFile);
        return -2;
    }
    writeMaterialText(file.stream(), meshPath, set);
    if (file.commit(ReplacementFile::Durability::Unsynced) != 0) {
        streamMessage(text::unableToWriteMaterialFile);
        return -2;
    }
    return -1;
}

}  // namespace morv
