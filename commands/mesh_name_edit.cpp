#include "commands/mesh_name_edit.h"

#include <new>
#include <optional>
#include <string_view>

#include "commands/change_line.h"
#include "commands/command_details.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "model/material_views.h"

namespace morv {
namespace {

// A name the edit changes, as the merge is expected to report it.
struct PlannedChange {
    MaterialPlace place;
    MaterialField field;
    std::size_t texture;
    std::string before;
    std::string after;
};

bool sameChange(const PlannedChange& planned, const ValueChange& reported) {
    return planned.place.geom == reported.place.geom && planned.place.level == reported.place.level &&
           planned.place.material == reported.place.material && planned.field == reported.field &&
           planned.texture == reported.texture && planned.before == reported.before &&
           planned.after == reported.after;
}

// The mesh's materials as a walk hands them out, with the replacement made
// in the chosen fields; notes each name changed and the first name that a
// material text could not carry back.
class EditingSink {
public:
    // Keeps a reference, so the replacement must outlive the sink.
    explicit EditingSink(const NameReplacement& replacement) : replacement_(replacement) {}

    MaterialSet set;
    std::vector<PlannedChange> changes;
    std::optional<std::string> uncarried;  // a detail naming the first such name

    // The index is taken before the new geom is added, so it is the new one's own, counted from 0;
    // level and material do the same.
    void geom(std::uint32_t levels) {
        place_.geom = set.size();
        set.emplace_back().reserve(levels);
    }
    void level(std::uint32_t materials) {
        place_.level = set.back().size();
        set.back().emplace_back().reserve(materials);
    }
    void material(std::int32_t type) {
        place_.material = set.back().back().size();
        // Points into the innermost vector, which a later emplace_back may move. That is harmless
        // because each material call sets the pointer anew before shader, technique or texture use
        // it.
        material_ = &set.back().back().emplace_back();
        material_->type = type;
    }
    void shader(std::string_view name) {
        material_->shader = edited(MaterialField::Shader, 0, replacement_.fields.shaders, name);
    }
    void technique(std::string_view name) {
        material_->technique = edited(MaterialField::Technique, 0, replacement_.fields.techniques, name);
    }
    void textureCount(std::uint32_t count) { material_->textures.reserve(count); }
    void texture(std::string_view name) {
        const std::size_t index = material_->textures.size();
        material_->textures.push_back(edited(MaterialField::Texture, index, replacement_.fields.textures, name));
    }
    void trailer(const walk::Words&, const walk::Words*) {}

private:
    std::string edited(MaterialField field, std::size_t texture, bool chosen, std::string_view name) {
        std::string result = chosen ? replacement_.applyTo(name) : std::string(name);
        if (result != name) changes.push_back({place_, field, texture, std::string(name), result});
        if (!uncarried && !textCarriesName(result)) uncarried = uncarriedDetail(field, texture, name, result);
        return result;
    }

    std::string uncarriedDetail(MaterialField field, std::size_t texture, std::string_view before,
                                const std::string& after) const {
        std::string where = "geom " + std::to_string(place_.geom) + " lod " + std::to_string(place_.level) +
                            " material " + std::to_string(place_.material) + " ";
        where += field == MaterialField::Shader      ? "shader"
                 : field == MaterialField::Technique ? "technique"
                                                     : "texture " + std::to_string(texture);
        const detail::Uncarried why = after.find_first_of("\r\n") != std::string::npos ? detail::Uncarried::LineBreak
                                                                                      : detail::Uncarried::LeadingBlank;
        if (after == before) return detail::nameNotCarried(where, quotedName(after), why);
        return detail::newNameNotCarried(where, quotedName(before), quotedName(after), why);
    }

    const NameReplacement& replacement_;
    MaterialPlace place_;
    Material* material_ = nullptr;
};

MeshEditOutcome failed(const char* message) {
    streamMessage(message);
    return MeshEditOutcome::Failed;
}

// Merges edit's names into the mesh, read anew, as an apply of its text
// would; the merge must report exactly the changes the edit made, else the
// mesh changed since it was first read.
MeshEditOutcome merge(const char* meshPath, const EditingSink& edit, DeferredPublish* deferred,
                      ChangeLines& changes) {
    const MaterialViews views = viewsOf(edit.set);
    std::size_t reported = 0;
    bool asPlanned = true;
    MergeListener listener;
    listener.countDiffers = [&asPlanned](const CountDifference&) { asPlanned = false; };
    listener.valueChanges = [&](const ValueChange& change) {
        if (reported >= edit.changes.size() || !sameChange(edit.changes[reported], change)) asPlanned = false;
        ++reported;
        changes.push_back(changeLine(change));
    };
    // The second load repeats the first one's warnings: its messages are
    // told only when it fails.
    HeldMessages messages;
    int result = 0;
    {
        MessageCapture capture(messages);
        MeshFile mesh;
        result = deferred ? mesh.applyMaterials(meshPath, views, listener, *deferred)
                          : mesh.checkMaterials(meshPath, views, listener);
    }
    if (result == 0 && asPlanned && reported == edit.changes.size()) return MeshEditOutcome::Changed;
    changes.clear();
    if (result != 0) {
        messages.print();
    } else {
        if (deferred) deferred->waiting = false;
        detailMessage(meshPath, detail::meshChangedWhileEdited);
    }
    return failed(text::unableToUpdateMeshFile);
}

}  // namespace

MeshEditOutcome replaceNamesInMesh(const char* meshPath, const NameReplacement& replacement,
                                   DeferredPublish* deferred, ChangeLines& changes) {
    try {
        EditingSink edit(replacement);
        {
            // Read first to find what changes; the merge reads it again, as an
            // apply does, and holds the mesh's names to these.
            MeshFile mesh;
            if (mesh.load(meshPath, MeshFile::Materials::CheckOnly) != 0 || mesh.walkMaterials(edit) != 0)
                return failed(text::unableToUpdateMeshFile);
        }
        if (edit.changes.empty()) return MeshEditOutcome::Unchanged;
        if (edit.uncarried) {
            detailMessage(meshPath, *edit.uncarried);
            return failed(text::unableToUpdateMeshFile);
        }
        return merge(meshPath, edit, deferred, changes);
    } catch (const std::bad_alloc&) {
        changes.clear();
        outOfMemoryMessage(meshPath);
        return failed(text::unableToUpdateMeshFile);
    }
}

}  // namespace morv
