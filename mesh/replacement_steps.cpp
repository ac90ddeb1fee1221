/*
 * Each failure here prints its general message, then the path's detail line with the reason, and
 * becomes MergeResult::Failed, so that a caller can return the result directly.
 */
#include "mesh/replacement_steps.h"

#include "messages/console.h"
#include "messages/detail_texts.h"
#include "messages/message_texts.h"
#include "messages/printable_name.h"

namespace morv {

MergeResult createFailed(const char* meshPath, const IoFailure& why) {
    formattedMessage(text::couldNotCreateFile, printableName(meshPath).c_str());
    detailMessage(meshPath, detail::ioFailure(why));
    return MergeResult::Failed;
}

MergeResult writeFailed(const char* meshPath, const IoFailure& why) {
    formattedMessage(text::unableToWriteData);
    detailMessage(meshPath, detail::ioFailure(why));
    return MergeResult::Failed;
}

MergeResult commitSynced(const char* meshPath, ReplacementFile& replacement) {
    // A failed commit is reported as a failed write, with the reason the replacement file kept.
    if (!replacement.commit(ReplacementFile::Durability::Synced)) return writeFailed(meshPath, replacement.failure());
    return MergeResult::Done;
}

MergeResult finishDeferredFile(const char* meshPath, DeferredPublish& deferred) {
    if (!deferred.file.finish(ReplacementFile::Durability::SyncedTogether))
        return writeFailed(meshPath, deferred.file.failure());
    // Reached only once finish has succeeded; applyMaterials clears the flag beforehand, so a
    // failed finish leaves it false.
    deferred.waiting = true;
    return MergeResult::Done;
}

}  // namespace morv
