// morvMaterials: moves the material assignments of mesh files out into an
// editable text file (-getMaterial) and back into the mesh (-applyMaterial).
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line_hints.h"
#include "app/dropped_paths.h"
#include "app/help_texts.h"
#include "app/version.h"
#include "engine/batch.h"
#include "engine/restore_meshes.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "model/ascii.h"
#include "platform/console_window.h"
#include "platform/platform.h"
#include "replace/replace_names.h"
#include "reports/check_textures.h"
#include "reports/list_materials.h"
#include "safewrite/interrupt.h"
#include "single/apply_material.h"
#include "single/check_material.h"
#include "single/get_material.h"

namespace {

void printUsage() {
    morv::formattedMessage("-- MORV Mesh Material Tool v02 -- \n");
    morv::formattedMessage("\n");
    morv::formattedMessage("USAGE Examples:\n");
    morv::formattedMessage("\n");
    morv::formattedMessage(" morvMaterials.exe -getMaterial   [meshFile] [materialFile]\n");
    morv::formattedMessage(" morvMaterials.exe -applyMaterial [meshFile] [materialFile]\n");
    morv::formattedMessage("\n");
    morv::formattedMessage(" morvMaterials.exe -getMaterial myMesh.bundledMesh myMesh.bundledMesh.txt\n");
    morv::formattedMessage(" morvMaterials.exe -getMaterial myMesh.bundledMesh myMesh.txt\n");
    morv::formattedMessage(" morvMaterials.exe -applyMaterial myMesh.bundledMesh myMesh.txt\n");
    morv::formattedMessage("\n");
}

bool asksForVersion(const char* option) {
    return morv::equalsIgnoringAsciiCase(option, "--version") || morv::equalsIgnoringAsciiCase(option, "-version");
}

// "-applyMaterial" and "-checkMaterial" take "--strict" before their paths,
// and "-checkMaterial" also after them (where the single-file commands
// ignore what follows): it is taken out of argv, so that the paths keep
// their fixed places.
morv::TextRules takeStrictOption(int& argc, char** argv) {
    const auto strictAt = [&](int i) { return i < argc && std::string_view(argv[i]) == "--strict"; };
    const auto removeAt = [&](int i) {
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
    };
    const bool apply = morv::equalsIgnoringAsciiCase(argv[1], "-applyMaterial");
    const bool check = morv::equalsIgnoringAsciiCase(argv[1], "-checkMaterial");
    if (!apply && !check) return morv::TextRules::Lenient;
    if (strictAt(2)) {
        removeAt(2);
        return morv::TextRules::Strict;
    }
    if (check && strictAt(4)) {
        removeAt(4);
        return morv::TextRules::Strict;
    }
    return morv::TextRules::Lenient;
}

// -getMaterial and -applyMaterial keep the statuses scripts know them by.
int singleFileStatus(morv::CommandResult result) { return result == morv::CommandResult::Done ? -1 : -2; }

// Every other command: 0 done, 1 failed or nothing matched, 2 an unusable
// command line.
template <typename Result>
int scriptStatus(Result result, Result done, Result unusable) {
    if (result == done) return 0;
    return result == unusable ? 2 : 1;
}

int batchStatus(morv::BatchResult result) {
    return scriptStatus(result, morv::BatchResult::Done, morv::BatchResult::UnusableCommandLine);
}

int replaceStatus(morv::ReplaceResult result) {
    return scriptStatus(result, morv::ReplaceResult::NamesChanged, morv::ReplaceResult::UnusableCommandLine);
}

int reportStatus(morv::ReportResult result) {
    return scriptStatus(result, morv::ReportResult::Clean, morv::ReportResult::UnusableCommandLine);
}

}  // namespace

// Exit status: 0 after the usage text, a help or the version line, -1 (255) after a
// completed command, -2 (254) after a failed one. "-checkMaterial", which is
// new and made for scripts, ends with 0 when the text fits, 1 when it does
// not, and 2 (after the usage text) when a path is missing. The batch
// commands (-getMaterials, -applyMaterials), also made for scripts, end with
// 0 when every mesh was done, 1 when any failed or none was found, and 2 for a
// command line they cannot use; "-replaceNames" with 0 when a name changed
// (or would) and nothing failed, 1 when nothing matched or anything failed,
// and 2 likewise; dropped paths (files and folders named alone) with 0
// unless a mesh failed or a path could not be read, 1 then. The report commands (-listMaterials, -checkTextures) end
// with 0 when every mesh was read and nothing was found wrong, 1 otherwise, and 2 for a command line they cannot use.
// Arguments after the material path, and after a version option, are ignored.
int main(int argc, char** argv) {
    argv = morv::platform::utf8Arguments(argc, argv);
    // Messages are best effort: a closed standard output never stops a command.
    morv::platform::prepareStandardStreams();
    morv::platform::failWritesPastFileSizeLimit();
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
    morv::hintAtKeptQuotes(arguments);
    if (const std::optional<std::string> help = morv::helpAskedFor(arguments)) {
        morv::formattedMessage("%s", help->c_str());
        return 0;
    }
    if (morv::areDroppedPaths(arguments)) {
        morv::interrupt::install(morv::interrupt::Response::FinishWork);
        const int status = batchStatus(morv::runDroppedPaths(arguments));
        // A window opened for the tool alone (a drop in Explorer) would
        // close before its report could be read.
        if (morv::platform::consoleIsOwnWindow()) morv::platform::waitForKeyBeforeClosing();
        return status;
    }
    if (argc >= 2 && morv::batchCommandNamed(argv[1])) {
        // An interrupt lets the meshes in flight finish, then ends the batch.
        morv::interrupt::install(morv::interrupt::Response::FinishWork);
        return batchStatus(morv::runBatchCommand(argc, argv));
    }
    if (argc >= 2 && morv::isRestoreMeshesCommand(argv[1])) {
        morv::interrupt::install(morv::interrupt::Response::FinishWork);
        return batchStatus(morv::runRestoreMeshesCommand(argc, argv));
    }
    if (argc >= 2 && morv::isReplaceNamesCommand(argv[1])) {
        morv::interrupt::install(morv::interrupt::Response::FinishWork);
        return replaceStatus(morv::runReplaceNamesCommand(argc, argv));
    }
    // An interrupted rewrite leaves no temporary behind.
    morv::interrupt::install(morv::interrupt::Response::RemoveTemporariesAndEnd);
    // The report commands write no file: an interrupt just ends them.
    if (argc >= 2 && morv::equalsIgnoringAsciiCase(argv[1], "-listMaterials"))
        return reportStatus(morv::runListMaterialsCommand(argc, argv));
    if (argc >= 2 && morv::equalsIgnoringAsciiCase(argv[1], "-checkTextures"))
        return reportStatus(morv::runCheckTexturesCommand(argc, argv));
    if (argc >= 2 && asksForVersion(argv[1])) {
        morv::formattedMessage(morv::text::versionLine, MORV_VERSION);
        return 0;
    }
    const bool check = argc >= 2 && morv::equalsIgnoringAsciiCase(argv[1], "-checkMaterial");
    const morv::TextRules rules = argc >= 2 ? takeStrictOption(argc, argv) : morv::TextRules::Lenient;
    if (argc <= 3) {
        printUsage();
        if (argc >= 2) morv::hintAtMistypedCommand(argv[1]);
        return check ? 2 : 0;
    }
    if (morv::equalsIgnoringAsciiCase(argv[1], "-applyMaterial"))
        return singleFileStatus(morv::applyMaterial(argv[2], argv[3], rules));
    if (morv::equalsIgnoringAsciiCase(argv[1], "-getMaterial"))
        return singleFileStatus(morv::getMaterial(argv[2], argv[3]));
    if (check) return morv::checkMaterial(argv[2], argv[3], rules) == morv::CommandResult::Done ? 0 : 1;
    printUsage();
    morv::hintAtMistypedCommand(argv[1]);
    return 0;
}
