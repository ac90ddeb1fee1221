#include "commands/get_material.h"

#include <new>
#include <string>

#include "commands/mesh_overwrite_guard.h"
#include "materialtext/material_text_writer.h"
#include "mesh/mesh_file.h"
#include "io/console.h"
#include "io/message_texts.h"
#include "io/replacement_file.h"
#include "io/stream_target.h"

namespace morv {
namespace {

int writeFailed() {
    streamMessage(text::unableToWriteMaterialFile);
    return -2;
}

// A file is replaced only once the whole text is in its temporary.
int writeToFile(const char* meshPath, const char* materialPath, const MaterialSet& set) {
    ReplacementFile file;
    if (file.begin(materialPath, ReplacementFile::Mode::Text, ReplacementFile::SpecialTarget::Refuse) != 0)
        return writeFailed();
    writeMaterialText(file.stream(), meshPath, set);
    if (file.commit(ReplacementFile::Durability::Unsynced) != 0) return writeFailed();
    return -1;
}

int writeText(const char* meshPath, const char* materialPath, const MaterialSet& set) {
    if (wouldOverwriteMesh(meshPath, materialPath)) {
        streamMessage((text::wouldOverwriteMeshPrefix + std::string(materialPath)).c_str());
        return writeFailed();
    }
    FileHandle stream;
    switch (openStreamTarget(materialPath, stream)) {
    case StreamTarget::NotAStream:
        return writeToFile(meshPath, materialPath, set);
    case StreamTarget::Failed:
        return writeFailed();
    case StreamTarget::Opened:
        break;
    }
    writeMaterialText(stream.get(), meshPath, set);
    if (closeStreamTarget(stream) != 0) return writeFailed();
    return -1;
}

}  // namespace

int getMaterial(const char* meshPath, const char* materialPath) {
    MaterialSet set;
    try {
        MeshFile mesh;
        if (mesh.extractMaterials(meshPath, set) != 0) {
            streamMessage(text::unableToImportMesh);
            return -2;
        }
    } catch (const std::bad_alloc&) {
        streamMessage(text::outOfMemory);
        streamMessage(text::unableToImportMesh);
        return -2;
    }  // the mesh is closed before the text is written
    try {
        return writeText(meshPath, materialPath, set);
    } catch (const std::bad_alloc&) {
        // Unwinding has removed the temporary: an existing text keeps its bytes.
        streamMessage(text::outOfMemory);
        return writeFailed();
    }
}

}  // namespace morv
