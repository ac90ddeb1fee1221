/*
 * Sorts the arguments of a drop into texts, meshes, folders and the rest, then turns them into at
 * most two batch runs that share one report. Texts go first: their meshes are applied, and those
 * meshes are then kept out of the export that follows, whether dropped by name or found in a
 * dropped folder. The export needs the first run to have reached its end with no interrupt
 * requested. The summary is finished after both runs, before a requested interrupt takes effect.
 * areDroppedPaths is the test that arguments are such a drop at all.
 */
#include "app/dropped_paths.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_table.h"
#include "common/command_details.h"
#include "engine/batch.h"
#include "engine/batch_report.h"
#include "engine/worker_threads.h"
#include "mesh/mesh_kind_from_path.h"
#include "model/ascii.h"
#include "platform/platform.h"
#include "platform/utf8_path.h"
#include "safewrite/interrupt.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// The error_code overload reports a failed lookup through the returned type instead of throwing.
// Symbolic links are followed, so a link to a folder counts as a folder.
fs::file_type typeOf(std::string_view path) {
    std::error_code error;
    return fs::status(pathFromBytes(path), error).type();
}

// none is the type status gives when the lookup itself failed, so such a path counts as absent
// here too.
bool exists(std::string_view path) {
    const fs::file_type type = typeOf(path);
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

MeshKind kindOf(std::string_view path) { return meshKindFromPath(std::string(path).c_str()); }

// What a dropped path is taken for.
enum class Dropped { Mesh, Text, TextWithoutMesh, CollisionMesh, Folder, Other };

struct DroppedPath {
    std::string path;
    Dropped what = Dropped::Other;
    std::string mesh;  // a text's mesh (for a text without it: the one missing)
};

// A text is "<mesh file name>.txt" (".txt" in any letter case where that is
// still the file the batch reads: the mesh's name with ".txt" added).
bool isTextOf(const std::string& path, const std::string& mesh) {
    // The exact name is compared first and needs no lookup on disk. Otherwise both files must be
    // identified and be the same one; a failed lookup means it is not the mesh's text.
    const std::string batchText = mesh + std::string(textSuffix);
    if (batchText == path) return true;
    platform::FileIdentity dropped;
    platform::FileIdentity read;
    return platform::identityOf(path.c_str(), dropped) && platform::identityOf(batchText.c_str(), read) &&
           dropped == read;
}

// The folder test comes before any test of the name, so a folder called crate.staticMesh is still
// searched as a folder.
DroppedPath classify(const std::string& path) {
    const fs::file_type type = typeOf(path);
    if (type == fs::file_type::directory) return {path, Dropped::Folder, {}};
    const MeshKind kind = kindOf(path);
    if (type == fs::file_type::regular && isHandledKind(kind)) return {path, Dropped::Mesh, {}};
    if (kind == MeshKind::CollisionMesh) return {path, Dropped::CollisionMesh, {}};
    const std::string_view suffix = textSuffix;
    // The size must exceed the suffix, so a bare ".txt" leaves no empty mesh name to look up.
    if (path.size() > suffix.size() &&
        equalsIgnoringAsciiCase(std::string_view(path).substr(path.size() - suffix.size()), suffix)) {
        std::string mesh = path.substr(0, path.size() - suffix.size());
        if (isHandledKind(kindOf(mesh))) {
            // crate.staticMesh.TXT passes where letter case is ignored on disk; elsewhere it is a
            // different file from the one the batch would read, and is passed over.
            if (typeOf(mesh) == fs::file_type::regular && isTextOf(path, mesh)) return {path, Dropped::Text, mesh};
            return {path, Dropped::TextWithoutMesh, std::move(mesh)};
        }
    }
    return {path, Dropped::Other, {}};
}

std::string whyPassedOver(const DroppedPath& dropped) {
    switch (dropped.what) {
    case Dropped::TextWithoutMesh:
        return detail::droppedTextWithoutMesh(bytesOfPath(pathFromBytes(dropped.mesh).filename()));
    case Dropped::CollisionMesh: return detail::droppedCollisionMesh;
    default: return detail::droppedPathNotUsable;
    }
}

BatchOptions dropOptions(BatchCommand command, CommandId id, std::vector<std::string> paths) {
    BatchOptions options;
    options.command = command;
    options.commandWord = commandOf(id).word;
    options.threads = defaultThreadCount();
    options.paths = std::move(paths);
    options.drop = true;
    return options;
}

// Meshes by file identity, however they are named: those a drop applies
// texts to, so that no folder dropped with them exports them again.
class MeshSet {
public:
    // A mesh that cannot be identified is left out without notice, and contains answers false for
    // it.
    void add(const std::string& mesh) {
        platform::FileIdentity identity;
        if (platform::identityOf(mesh.c_str(), identity)) identities_.insert(identity);
    }
    bool contains(const std::string& mesh) const {
        platform::FileIdentity identity;
        return platform::identityOf(mesh.c_str(), identity) && identities_.contains(identity);
    }
    bool empty() const { return identities_.empty(); }

private:
    std::set<platform::FileIdentity> identities_;
};

}  // namespace

bool areDroppedPaths(std::span<char* const> arguments) {
    if (arguments.empty()) return false;
    for (const char* argument : arguments) {
        if (argument[0] == '-' || !exists(argument)) return false;
    }
    return true;
}

BatchResult runDroppedPaths(std::span<char* const> paths) {
    BatchReport report;
    std::vector<DroppedPath> dropped;
    for (const char* path : paths) dropped.push_back(classify(path));

    MeshSet toApply;
    std::vector<std::string> meshesToApply;
    for (const DroppedPath& path : dropped) {
        // Two names for one mesh, or the same text dropped twice, lead to a single apply.
        if (path.what != Dropped::Text || toApply.contains(path.mesh)) continue;
        toApply.add(path.mesh);
        meshesToApply.push_back(path.mesh);
    }
    std::vector<std::string> pathsToExport;
    for (const DroppedPath& path : dropped) {
        switch (path.what) {
        case Dropped::Text: break;
        case Dropped::Mesh:
            // With crate.staticMesh and crate.staticMesh.txt dropped together, the mesh is left to
            // the apply. Folders cannot be filtered here, as their meshes are not known yet;
            // doneElsewhere does that during the export.
            if (!toApply.contains(path.path)) pathsToExport.push_back(path.path);
            break;
        case Dropped::Folder: pathsToExport.push_back(path.path); break;
        default: report.pathPassedOver(path.path, whyPassedOver(path));
        }
    }

    bool ranToItsEnd = true;
    if (!meshesToApply.empty())
        ranToItsEnd =
            runBatchInto(dropOptions(BatchCommand::ApplyMaterials, CommandId::ApplyMaterials, meshesToApply), report);
    // Taken between the two runs, because the report goes on counting through the export and
    // finishDrop needs the applied texts apart.
    const std::size_t textsApplied = report.doneSoFar();
    if (ranToItsEnd && !interrupt::requested() && !pathsToExport.empty()) {
        // A rewritten mesh is a new file: known by its identity after the apply.
        MeshSet applied;
        for (const std::string& mesh : meshesToApply) applied.add(mesh);
        BatchOptions exporting =
            dropOptions(BatchCommand::GetMaterials, CommandId::GetMaterials, std::move(pathsToExport));
        // The lambda holds a reference to applied, which must outlive the export run below.
        if (!applied.empty())
            exporting.doneElsewhere = [&applied](const std::string& mesh) { return applied.contains(mesh); };
        ranToItsEnd = runBatchInto(exporting, report);
    }
    const BatchResult result = report.finishDrop(interrupt::requested(), textsApplied);
    interrupt::endIfRequested();
    // A run that stopped before its end makes the drop Failed, whatever the report counted.
    return ranToItsEnd ? result : BatchResult::Failed;
}

}  // namespace morv
