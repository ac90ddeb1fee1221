/*
 * Runs a merge of a material text against a mesh as a check and prints what it would change. The
 * text is read and judged by the rules first, then the mesh is locked for reading and checked
 * while a listener collects a line for each changed value. Those lines reach standard output only
 * if the whole check succeeds.
 */
#include "single/check_material.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "common/mesh_read_lock.h"
#include "materialtext/material_text_reader.h"
#include "mesh/views_feed.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "platform/files.h"
#include "single/change_line.h"
#include "single/mesh_rewrite.h"
#include "single/text_details.h"

namespace morv {
namespace {

// The change lines are printed only once the whole text has been found to
// fit, so they are collected first.
void printChanges(const std::vector<std::string>& changes) {
    // Passed as an argument, since a name in the line may hold a percent sign.
    for (const std::string& line : changes) formattedMessage("%s", line.c_str());
    const std::string count = std::to_string(changes.size());
    formattedMessage(text::checkSummary, count.c_str(), changes.size() == 1 ? "change" : "changes");
    platform::flushStream(stdout);
}

}  // namespace

// Unchanged and WouldChange both count as Done here.
CommandResult checkMaterial(const char* meshPath, const char* materialPath, TextRules rules) {
    return checkMaterialOutcome(meshPath, materialPath, rules) == MeshOutcome::Failed ? CommandResult::Failed
                                                                                      : CommandResult::Done;
}

MeshOutcome checkMaterialOutcome(const char* meshPath, const char* materialPath, TextRules rules) {
    MaterialText text;
    TextOrigin origin;
    if (!readTelling(materialPath, [&] { return readTextOf(materialPath, text, origin, rules); }))
        return MeshOutcome::Failed;
    noteTextOfAnotherMesh(materialPath, origin, meshPath);
    if (!textPassesRules(origin, rules)) return MeshOutcome::Failed;
    // Declared outside the try block, so the lock lasts until the function returns, through the
    // check and the printing.
    WriterLock reading;
    if (!lockMeshForReading(meshPath, reading)) {
        streamMessage(text::unableToUpdateMeshFile);
        return MeshOutcome::Failed;
    }
    try {
        std::vector<std::string> changes;
        MergeListener listener = countDetails(materialPath, origin, rules);
        // The lambda holds a reference to changes, which is declared before the listener and so
        // outlives it.
        listener.valueChanges = [&changes](const ValueChange& change) { changes.push_back(changeLine(change)); };
        const ViewsFeed feed(text.views);
        const MergeResult result = checkMesh(meshPath, feedUnder(feed.feed(), rules), listener);
        // Lines collected before a failure are dropped with the vector, unprinted.
        if (result != MergeResult::Done && result != MergeResult::Unchanged) {
            streamMessage(text::unableToUpdateMeshFile);
            return MeshOutcome::Failed;
        }
        printChanges(changes);
        // The printing is the same for both outcomes; an unchanged mesh gets its summary too.
        return result == MergeResult::Unchanged ? MeshOutcome::Unchanged : MeshOutcome::WouldChange;
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(meshPath);
        streamMessage(text::unableToUpdateMeshFile);
        return MeshOutcome::Failed;
    }
}

}  // namespace morv
