#include "single/mesh_rewrite.h"
#include "common/mesh_messages.h"

#include "common/mesh_messages.h"
#include "mesh/views_feed.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"
#include "platform/platform.h"
#include "safewrite/replacement_file.h"

namespace morv {
namespace {

const char* countMessage(CountKind kind) {
    switch (kind) {
    case CountKind::GeomNodes: return text::differentGeomCount;
    case CountKind::Levels: return text::differentLodCount;
    case CountKind::Materials: return text::differentMaterialCount;
    case CountKind::Textures: return text::differentTextureCount;
    }
    return "";
}

// The listener of a merge whose differences are told: each count's fixed
// message, then the caller's own notice of it.
MergeListener printing(const MergeListener& listener) {
    MergeListener told = listener;
    told.countDiffers = [&listener](const CountDifference& difference) {
        formattedMessage("%s", countMessage(difference.kind));
        if (listener.countDiffers) listener.countDiffers(difference);
    };
    return told;
}

MergeResult createFailed(const char* meshPath, const IoFailure& why) {
    formattedMessage(
        platform::isOpenFileLimit(why.systemCode) ? text::couldNotCreateFileAtLimit : text::couldNotCreateFile,
        printableName(meshPath).c_str());
    detailMessage(meshPath, detail::ioFailure(why));
    return MergeResult::Failed;
}

MergeResult writeFailed(const char* meshPath, const IoFailure& why) {
    formattedMessage(text::unableToWriteData);
    detailMessage(meshPath, detail::ioFailure(why));
    return MergeResult::Failed;
}

// Held from before the read until the new bytes are in place: a second
// writer of this file waits, then reads what this one wrote. False after
// its detail line when another program held it for the whole wait.
bool lockForRewrite(const char* meshPath, ReplacementFile& replacement) {
    if (replacement.lockTarget(meshPath)) return true;
    detailMessage(meshPath, detail::ioFailure(replacement.failure()));
    return false;
}

// A loaded mesh's new file written into replacement (begun here, not yet
// finished) and the mesh closed. Done when replacement is ready to finish.
// A merge made again after a check (told) tells nothing; a difference it
// finds then means the text changed in between.
enum class Told { No, Already };
MergeResult writeInto(MeshFile& mesh, const char* meshPath, const MaterialFeed& feed, const MergeListener& listener,
                      ReplacementFile& replacement, Told told) {
    const MergeListener quiet;
    const MergeListener& tell = told == Told::Already ? quiet : listener;
    if (!replacement.begin(meshPath, ReplacementFile::Mode::Binary)) {
        // The text's differences are told first, as when nothing failed.
        if (const MergeResult checked = reported(mesh, mesh.check(feed, tell));
            checked != MergeResult::Done && checked != MergeResult::Unchanged)
            return checked;
        return createFailed(meshPath, replacement.failure());
    }
    IoFailure why;
    const MergeResult merged = reported(mesh, mesh.writeMerged(feed, tell, replacement.stream(), why));
    if (merged == MergeResult::StructureDiffers && told == Told::Already) return MergeResult::Failed;
    if (merged != MergeResult::Done && why.step == IoStep::None) return merged;
    mesh.closeFile();
    if (merged != MergeResult::Done) return writeFailed(meshPath, why);
    return MergeResult::Done;
}

MergeResult finishDeferred(const char* meshPath, DeferredPublish& deferred) {
    if (!deferred.file.finish(ReplacementFile::Durability::SyncedTogether))
        return writeFailed(meshPath, deferred.file.failure());
    deferred.waiting = true;
    return MergeResult::Done;
}

// The deferred rewrite of a loaded mesh: checked whole first, so that a mesh
// the text would not change is left without a temporary ever made beside it.
MergeResult checkThenWrite(MeshFile& mesh, const char* meshPath, const MaterialFeed& feed,
                           const MergeListener& listener, DeferredPublish& deferred) {
    const MergeResult checked = reported(mesh, mesh.check(feed, listener));
    if (checked == MergeResult::Unchanged) mesh.closeFile();
    if (checked != MergeResult::Done) return checked;
    if (!feed.restart()) return MergeResult::Failed;
    if (const MergeResult written = writeInto(mesh, meshPath, feed, listener, deferred.file, Told::Already);
        written != MergeResult::Done)
        return written;
    return finishDeferred(meshPath, deferred);
}

}  // namespace

MergeResult rewriteMesh(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener) {
    const MergeListener told = printing(listener);
    ReplacementFile replacement;
    if (!lockForRewrite(meshPath, replacement)) return MergeResult::Failed;
    MeshFile mesh;
    if (!reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return MergeResult::Failed;
    if (const MergeResult written = writeInto(mesh, meshPath, feed, told, replacement, Told::No);
        written != MergeResult::Done)
        return written;
    if (!replacement.commit(ReplacementFile::Durability::Synced)) return writeFailed(meshPath, replacement.failure());
    return MergeResult::Done;
}

MergeResult rewriteMeshDeferred(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener,
                                DeferredPublish& deferred) {
    deferred.waiting = false;
    if (!lockForRewrite(meshPath, deferred.file)) return MergeResult::Failed;
    MeshFile mesh;
    if (!reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return MergeResult::Failed;
    return checkThenWrite(mesh, meshPath, feed, printing(listener), deferred);
}

MergeResult rewriteMeshDeferred(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener,
                                DeferredPublish& deferred) {
    deferred.waiting = false;
    if (!lockForRewrite(meshPath, deferred.file)) return MergeResult::Failed;
    MeshFile mesh;
    if (!reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return MergeResult::Failed;
    const MaterialViews* text = makeText(mesh);
    if (text == nullptr) return MergeResult::Unchanged;
    const ViewsFeed feed(*text);
    return checkThenWrite(mesh, meshPath, feed.feed(), printing(listener), deferred);
}

MergeResult checkMesh(const char* meshPath, const TextOfMesh& makeText, const MergeListener& listener) {
    MeshFile mesh;
    if (!reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return MergeResult::Failed;
    const MaterialViews* text = makeText(mesh);
    if (text == nullptr) return MergeResult::Unchanged;
    const ViewsFeed feed(*text);
    return reported(mesh, mesh.check(feed.feed(), printing(listener)));
}

MergeResult checkMesh(const char* meshPath, const MaterialFeed& feed, const MergeListener& listener) {
    MeshFile mesh;
    if (!reported(mesh, mesh.load(meshPath, MeshFile::Materials::CheckOnly))) return MergeResult::Failed;
    return reported(mesh, mesh.check(feed, printing(listener)));
}

bool publishRewrittenMesh(const char* meshPath, DeferredPublish& deferred) {
    const bool waiting = deferred.waiting;
    deferred.waiting = false;
    if (!waiting) {
        writeFailed(meshPath, {IoStep::Sync, deferred.syncFailure});
        return false;
    }
    if (deferred.file.publish(ReplacementFile::Durability::SyncedTogether)) return true;
    writeFailed(meshPath, deferred.file.failure());
    return false;
}

}  // namespace morv
