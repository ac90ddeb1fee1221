/*
 * Sorts dropped paths into texts to apply and paths to export, and runs each group as a batch of
 * its own. areDroppedPaths tells whether a command line consists of such paths alone;
 * runDroppedPaths then does the work and joins the two results.
 */
#include "commands/dropped_paths.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands/batch.h"
#include "commands/command_line_options.h"
#include "platform/utf8_path.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// The error_code form of status does not throw: a missing path gives not_found, and one whose
// status cannot be read gives none. Links are followed.
fs::file_type typeOf(std::string_view path) {
    std::error_code error;
    return fs::status(pathFromBytes(path), error).type();
}

bool exists(std::string_view path) {
    const fs::file_type type = typeOf(path);
    return type != fs::file_type::not_found && type != fs::file_type::none;
}

// The mesh a text is named after, when that mesh is a file beside it:
// "crate.staticMesh" for "crate.staticMesh.txt"; empty otherwise.
std::string meshOfText(std::string_view path) {
    // A name that is nothing but the suffix is refused too, as no mesh name would be left.
    if (path.size() <= textSuffix.size() || !path.ends_with(textSuffix)) return {};
    const std::string_view mesh = path.substr(0, path.size() - textSuffix.size());
    return typeOf(mesh) == fs::file_type::regular ? std::string(mesh) : std::string();
}

BatchResult runAs(BatchCommand command, const char* commandWord, std::vector<std::string> paths) {
    // An empty batch would count as failed for want of a mesh, and so spoil a drop that holds only
    // one kind of path.
    if (paths.empty()) return BatchResult::Done;
    BatchOptions options;
    options.command = command;
    options.commandWord = commandWord;
    options.threads = defaultThreadCount();
    options.paths = std::move(paths);
    return runBatch(options);
}

}  // namespace

bool areDroppedPaths(std::span<char* const> arguments) {
    if (arguments.empty()) return false;
    for (const char* argument : arguments) {
        if (argument[0] == '-' || !exists(argument)) return false;
    }
    return true;
}

BatchResult runDroppedPaths(std::span<char* const> paths) {
    std::vector<std::string> meshesToApply;
    std::vector<std::string> pathsToExport;
    for (const char* path : paths) {
        // Folders are sorted out first, so a folder named like a text is walked and never applied.
        std::string mesh = typeOf(path) == fs::file_type::directory ? std::string() : meshOfText(path);
        if (!mesh.empty()) {
            meshesToApply.push_back(std::move(mesh));
        } else {
            pathsToExport.emplace_back(path);
        }
    }
    // Both batches run even when the first fails. Texts are applied before the exports begin.
    const BatchResult applied = runAs(BatchCommand::ApplyMaterials, "-applyMaterials", std::move(meshesToApply));
    const BatchResult exported = runAs(BatchCommand::GetMaterials, "-getMaterials", std::move(pathsToExport));
    return applied == BatchResult::Done && exported == BatchResult::Done ? BatchResult::Done : BatchResult::Failed;
}

}  // namespace morv
