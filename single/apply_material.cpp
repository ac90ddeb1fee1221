#include "single/apply_material.h"

#include <new>

#include "materialtext/material_text_reader.h"
#include "mesh/views_feed.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "platform/path_parts.h"
#include "single/mesh_rewrite.h"
#include "single/text_details.h"
#include "single/text_feed.h"

namespace morv {
namespace {

// How the text was read: counted for a merge as it streams (a file, read
// twice through a small window), or whole (standard input, a pipe).
enum class TextForm { Streamed, Whole, Unreadable };

TextForm readText(const char* materialPath, StreamedText& streamed, MaterialText& whole, TextOrigin& origin,
                  TextRules rules) {
    if (namesStandardStream(materialPath))
        return readTextOf(materialPath, whole, origin, rules) ? TextForm::Whole : TextForm::Unreadable;
    const ScanResult scanned = scanMaterialText(materialPath, streamed, origin, TextLines::defaultWindow, rules);
    if (scanned == ScanResult::Ready) return TextForm::Streamed;
    if (scanned == ScanResult::NotSeekable && readMaterialText(streamed.file.get(), materialPath, whole, origin, rules))
        return TextForm::Whole;
    return TextForm::Unreadable;
}

// Both forms: read the text, then (when rules let it be merged) let rewrite
// merge its feed into the mesh with the listener that tells the counts that
// differ.
// Done when rewrite succeeded, Unchanged when it found nothing to change,
// Failed after the failure's messages.
template <typename Rewrite>
CommandResult readAndRewrite(const char* meshPath, const char* materialPath, TextRules rules, Rewrite rewrite) {
    StreamedText streamed;
    MaterialText whole;
    TextOrigin origin;
    TextForm form = TextForm::Unreadable;
    const auto read = [&] {
        form = readText(materialPath, streamed, whole, origin, rules);
        return form != TextForm::Unreadable;
    };
    if (!readTelling(materialPath, read)) return CommandResult::Failed;
    noteTextOfAnotherMesh(materialPath, origin, meshPath);
    if (!textPassesRules(origin, rules)) return CommandResult::Failed;
    try {
        const MergeListener listener = countDetails(materialPath, origin, rules);
        MergeResult result = MergeResult::Failed;
        if (form == TextForm::Streamed) {
            const TextFeed feed(streamed, materialPath);
            result = rewrite(feedUnder(feed.feed(), rules), listener);
        } else {
            const ViewsFeed feed(whole.views);
            result = rewrite(feedUnder(feed.feed(), rules), listener);
        }
        if (result == MergeResult::Unchanged) return CommandResult::Unchanged;
        if (result != MergeResult::Done) {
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

CommandResult applyMaterial(const char* meshPath, const char* materialPath, TextRules rules) {
    return readAndRewrite(meshPath, materialPath, rules, [&](const MaterialFeed& feed, const MergeListener& listener) {
        return rewriteMesh(meshPath, feed, listener);
    });
}

MeshOutcome applyMaterialDeferred(const char* meshPath, const char* materialPath, DeferredPublish& deferred,
                                  TextRules rules) {
    switch (readAndRewrite(meshPath, materialPath, rules, [&](const MaterialFeed& feed, const MergeListener& listener) {
        return rewriteMeshDeferred(meshPath, feed, listener, deferred);
    })) {
    case CommandResult::Done: return MeshOutcome::Waiting;
    case CommandResult::Unchanged: return MeshOutcome::Unchanged;
    case CommandResult::Failed: break;
    }
    return MeshOutcome::Failed;
}

MeshOutcome publishAppliedMaterial(const char* meshPath, DeferredPublish& deferred) {
    if (!publishRewrittenMesh(meshPath, deferred)) {
        streamMessage(text::unableToUpdateMeshFile);
        return MeshOutcome::Failed;
    }
    return MeshOutcome::Done;
}

}  // namespace morv
