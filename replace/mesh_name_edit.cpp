/*
 * Edits the names of one mesh and feeds the result to the merge as if it were a material text that
 * had been read. editNamesInMesh hands the rewrite or the check a callback; that callback walks
 * the loaded mesh with an EditingSink, which builds a MaterialSet of edited names, and returns
 * views made from it. While the merge runs, its listener turns value changes into change lines,
 * which are kept only when the merge is done. replaceNamesInMesh wraps a NameReplacement as such
 * an edit and takes the same path.
 */
#include "replace/mesh_name_edit.h"

#include <new>
#include <optional>
#include <string_view>

#include "common/command_details.h"
#include "common/mesh_messages.h"
#include "materialtext/material_text_reader.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "model/material_views.h"
#include "single/change_line.h"
#include "single/mesh_rewrite.h"

namespace morv {
namespace {

// The mesh's materials as a walk hands them out, with the edit made; counts
// the names changed and notes the first name that a material text could not
// carry back.
class EditingSink {
public:
    // Keeps a reference, so the edit must outlive the sink.
    explicit EditingSink(const NameEdit& edit) : edit_(edit) {}

    MaterialSet set;
    std::size_t changed = 0;
    std::optional<std::string> uncarried;  // a detail naming the first such name

    // The walk must call geom, level and material in nesting order: each adds to the last element
    // of the one above, and back() on an empty vector is undefined. The size before the addition
    // is the new element's zero-based index.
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
        // This points into a vector that may move its elements when it grows. It holds only until
        // the next material, which sets it anew before any name is stored.
        material_ = &set.back().back().emplace_back();
        material_->type = type;
    }
    // The 0 is a filler: uncarriedDetail reads the texture index only for texture names.
    void shader(std::string_view name) { material_->shader = edited(MaterialField::Shader, 0, name); }
    void technique(std::string_view name) { material_->technique = edited(MaterialField::Technique, 0, name); }
    void textureCount(std::uint32_t count) { material_->textures.reserve(count); }
    void texture(std::string_view name) {
        // Taken before the push, so the first texture is number 0 in a detail.
        const std::size_t index = material_->textures.size();
        material_->textures.push_back(edited(MaterialField::Texture, index, name));
    }
    void trailer(const walk::Words&, const walk::Words*) {}

private:
    std::string edited(MaterialField field, std::size_t texture, std::string_view name) {
        std::string result = edit_(field, name);
        if (result != name) ++changed;
        // The result is tested even where the edit left the name alone, so a name already in the
        // mesh can be the one noted. Later ones do not replace the first.
        if (!uncarried && !textCarriesName(result)) uncarried = uncarriedDetail(field, texture, name, result);
        return result;
    }

    std::string uncarriedDetail(MaterialField field, std::size_t texture, std::string_view before,
                                const std::string& after) const {
        // Gives, for example, "geom 0 lod 1 material 2 texture 3", all counted from zero.
        std::string where = "geom " + std::to_string(place_.geom) + " lod " + std::to_string(place_.level) +
                            " material " + std::to_string(place_.material) + " ";
        where += field == MaterialField::Shader      ? "shader"
                 : field == MaterialField::Technique ? "technique"
                                                     : "texture " + std::to_string(texture);
        // A line break is looked for first; a name without one is reported as having a leading
        // blank.
        const detail::Uncarried why = after.find_first_of("\r\n") != std::string::npos
                                          ? detail::Uncarried::LineBreak
                                          : detail::Uncarried::LeadingBlank;
        // Equal names mean that the mesh already held the bad name; otherwise the edit made it,
        // and the detail shows both.
        if (after == before) return detail::nameNotCarried(where, quoted(after, InnerQuotes::Escaped), why);
        return detail::newNameNotCarried(where, quoted(before, InnerQuotes::Escaped),
                                         quoted(after, InnerQuotes::Escaped), why);
    }

    const NameEdit& edit_;
    MaterialPlace place_;
    Material* material_ = nullptr;
};

MeshOutcome failed(const char* message) {
    streamMessage(message);
    return MeshOutcome::Failed;
}

}  // namespace

// One read of the mesh serves the edit, the check and the merge: the views
// are made from the mesh as it is loaded, under the apply's writers' lock.
MeshOutcome editNamesInMesh(const char* meshPath, const NameEdit& nameEdit, DeferredPublish* deferred,
                            ChangeLines& changes) {
    try {
        // The edit and the views live outside the callback because it returns a pointer to the
        // views, which the merge reads after the callback has returned. The optional lets each
        // call of the callback start with an empty set.
        std::optional<EditingSink> edit;
        MaterialViews views;
        bool unusable = false;  // the mesh could not be walked, or holds a name no text carries
        const TextOfMesh makeText = [&](const MeshFile& mesh) -> const MaterialViews* {
            edit.emplace(nameEdit);
            if (!reported(mesh, mesh.walkMaterials(*edit))) {
                unusable = true;
                return nullptr;
            }
            // Tested before uncarried: when no name changed there is nothing to merge, and
            // unusable stays false even if a name was noted.
            if (edit->changed == 0) return nullptr;
            if (edit->uncarried) {
                detailMessage(meshPath, *edit->uncarried);
                unusable = true;
                return nullptr;
            }
            views = viewsOf(edit->set);
            return &views;
        };
        MergeListener listener;
        listener.valueChanges = [&changes](const ValueChange& change) { changes.push_back(changeLine(change)); };
        const MergeResult result = deferred ? rewriteMeshDeferred(meshPath, makeText, listener, *deferred)
                                            : checkMesh(meshPath, makeText, listener);
        // Done with deferred set means that the new file is finished but not yet published, hence
        // Waiting.
        if (result == MergeResult::Done) return deferred ? MeshOutcome::Waiting : MeshOutcome::WouldChange;
        // Lines may have been collected before the merge stopped; without this they would tell of
        // changes that were not made.
        changes.clear();
        // A null from the callback can mean no change or an unusable mesh, and only the flag tells
        // the two apart.
        if (result == MergeResult::Unchanged && !unusable) return MeshOutcome::Unchanged;
        return failed(text::unableToUpdateMeshFile);
    } catch (const std::bad_alloc&) {
        changes.clear();
        outOfMemoryMessage(meshPath);
        return failed(text::unableToUpdateMeshFile);
    }
}

MeshOutcome replaceNamesInMesh(const char* meshPath, const NameReplacement& replacement, DeferredPublish* deferred,
                               ChangeLines& changes) {
    const NameEdit edit = [&replacement](MaterialField field, std::string_view name) {
        const NameFields& fields = replacement.fields;
        // A field that is neither shader nor technique falls under textures. Names of fields not
        // chosen come back as they are, so the sink does not count them as changed.
        const bool chosen = field == MaterialField::Shader      ? fields.shaders
                            : field == MaterialField::Technique ? fields.techniques
                                                                : fields.textures;
        return chosen ? replacement.applyTo(name) : std::string(name);
    };
    return editNamesInMesh(meshPath, edit, deferred, changes);
}

}  // namespace morv
