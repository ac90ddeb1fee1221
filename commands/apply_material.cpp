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
// Done when rewrite succeeded, Unchanged when it found nothing to change,
// Failed after the failure's messages.
template <typename Rewrite>
CommandResult readAndRewrite(const char* meshPath, const char* materialPath, Rewrite rewrite) {
    MaterialText text;
    TextOrigin origin;
    try {
        if (readTextOf(materialPath, text, origin) != 0) {
            streamMessage(text::unableToReadMaterialText);
            return CommandResult::Failed;
        }
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(materialPath);
        streamMessage(text::unableToReadMaterialText);
        return CommandResult::Failed;
    }
    noteTextOfAnotherMesh(materialPath, origin, meshPath);
    try {
        MeshFile mesh;
        const int result = rewrite(mesh, text.views, countDetails(materialPath, origin));
        if (result == 1) return CommandResult::Unchanged;
        if (result != 0) {
            streamMessage(text::unableToUpdateMeshFile);
            return CommandResult::Failed;
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has closed the files and removed the temporary.
        outOfMemoryMessage(meshPath);
        streamMessage(text::unableToUpdateMeshFile);
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

}  // namespace

CommandResult applyMaterial(const char* meshPath, const char* materialPath) {
    return readAndRewrite(meshPath, materialPath, [&](MeshFile& mesh, const MaterialViews& views, const auto& listener) {
            return mesh.applyMaterials(meshPath, views, listener);
        });
}

CommandResult applyMaterialDeferred(const char* meshPath, const char* materialPath, DeferredPublish& deferred) {
    return readAndRewrite(meshPath, materialPath, [&](MeshFile& mesh, const MaterialViews& views, const auto& listener) {
        return mesh.applyMaterials(meshPath, views, listener, deferred);
    });
}

CommandResult publishAppliedMaterial(const char* meshPath, DeferredPublish& deferred) {
    if (MeshFile::publishDeferred(meshPath, deferred) != 0) {
        streamMessage(text::unableToUpdateMeshFile);
        return CommandResult::Failed;
    }
    return CommandResult::Done;
}

}  // namespace morv
