#include "commands/apply_material.h"

#include <new>

#include "commands/text_details.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/message_texts.h"

namespace morv {
namespace {

// Both forms: read the text, then let rewrite apply it to the mesh with the
// listener that tells the counts that differ.
// Returns 0 when rewrite succeeded, -2 after the failure's messages.
template <typename Rewrite>
int readAndRewrite(const char* meshPath, const char* materialPath, Rewrite rewrite) {
    MaterialText text;
    TextOrigin origin;
    try {
        if (readTextOf(materialPath, text, origin) != 0) {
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
        if (rewrite(mesh, text.views, countDetails(materialPath, origin)) != 0) {
            streamMessage(text::unableToUpdateMeshFile);
            return -2;
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has closed the files and removed the temporary.
        outOfMemoryMessage(meshPath);
        streamMessage(text::unableToUpdateMeshFile);
        return -2;
    }
    return 0;
}

}  // namespace

int applyMaterial(const char* meshPath, const char* materialPath) {
    const int result =
        readAndRewrite(meshPath, materialPath, [&](MeshFile& mesh, const MaterialViews& views, const auto& listener) {
            return mesh.applyMaterials(meshPath, views, listener);
        });
    return result == 0 ? -1 : result;
}

int applyMaterialDeferred(const char* meshPath, const char* materialPath, DeferredPublish& deferred) {
    return readAndRewrite(meshPath, materialPath, [&](MeshFile& mesh, const MaterialViews& views, const auto& listener) {
        return mesh.applyMaterials(meshPath, views, listener, deferred);
    });
}

int publishAppliedMaterial(const char* meshPath, DeferredPublish& deferred) {
    if (MeshFile::publishDeferred(meshPath, deferred) != 0) {
        streamMessage(text::unableToUpdateMeshFile);
        return -2;
    }
    return -1;
}

}  // namespace morv
