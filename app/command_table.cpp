/*
 * Ties each command word to its options, help, interrupt response and function, and turns a whole
 * command line into an exit status. runCommandLine tries help, dropped paths, the command table,
 * the version and then the usage text, and the first that applies decides. A script command's
 * function has a reader fill its options, and that reader looks its rules up in this same table
 * through commandOf. It then runs the command and maps the typed result to a number.
 */
#include "app/command_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/command_line_hints.h"
#include "app/command_lines.h"
#include "app/command_options.h"
#include "app/dropped_paths.h"
#include "app/help_texts.h"
#include "app/version.h"
#include "engine/batch.h"
#include "engine/restore_meshes.h"
#include "messages/console.h"
#include "messages/message_texts.h"
#include "model/ascii.h"
#include "platform/console_window.h"
#include "replace/replace_names.h"
#include "reports/check_textures.h"
#include "reports/list_materials.h"
#include "single/apply_material.h"
#include "single/check_material.h"
#include "single/get_material.h"

namespace morv {
namespace {

using interrupt::Response;

// The text old scripts match byte for byte.
void printUsage() {
    // The strings are formats, as the "%s" call further down shows, so a percent sign added to
    // this text would have to be doubled.
    formattedMessage("-- MORV Mesh Material Tool v02 -- \n");
    formattedMessage("\n");
    formattedMessage("USAGE Examples:\n");
    formattedMessage("\n");
    formattedMessage(" morvMaterials.exe -getMaterial   [meshFile] [materialFile]\n");
    formattedMessage(" morvMaterials.exe -applyMaterial [meshFile] [materialFile]\n");
    formattedMessage("\n");
    formattedMessage(" morvMaterials.exe -getMaterial myMesh.bundledMesh myMesh.bundledMesh.txt\n");
    formattedMessage(" morvMaterials.exe -getMaterial myMesh.bundledMesh myMesh.txt\n");
    formattedMessage(" morvMaterials.exe -applyMaterial myMesh.bundledMesh myMesh.txt\n");
    formattedMessage("\n");
}

// Accepts one dash or two in any ASCII letter case. It is asked only after the table had no such
// command.
bool asksForVersion(std::string_view word) {
    return equalsIgnoringAsciiCase(word, "--version") || equalsIgnoringAsciiCase(word, "-version");
}

// The results of the layers below as exit statuses (this layer alone maps
// them). -getMaterial and -applyMaterial keep the statuses scripts know
// them by; every other command: 0 done, 1 failed or nothing matched, 2 an
// unusable command line.
int singleFileStatus(CommandResult result) { return result == CommandResult::Done ? -1 : -2; }

// One mapping for the three result types: the done value gives 0, the unusable one 2, and whatever
// else the type holds 1. A result added later therefore counts as a failure until it is handled
// here.
template <typename Result>
int scriptStatus(Result result, Result done, Result unusable) {
    if (result == done) return 0;
    return result == unusable ? 2 : 1;
}

int batchStatus(BatchResult result) {
    return scriptStatus(result, BatchResult::Done, BatchResult::UnusableCommandLine);
}

// Done means that names changed, so a run in which nothing matched ends with 1, which lets a
// script tell the two apart.
int replaceStatus(ReplaceResult result) {
    return scriptStatus(result, ReplaceResult::NamesChanged, ReplaceResult::UnusableCommandLine);
}

int reportStatus(ReportResult result) {
    return scriptStatus(result, ReportResult::Clean, ReportResult::UnusableCommandLine);
}

// A single-file command without both of its paths: the usage text (and a
// hint on standard error), with status.
int usageText(const CommandCall& call, int status) {
    printUsage();
    hintAtMistypedCommand(call.word);
    return status;
}

// The two paths of a single-file command, taking "--strict" out of words
// where the command takes it: before the paths, and with afterToo also
// right after them. Words after the paths are ignored.
struct TwoPaths {
    // The pointers are copied, not the characters, so the argument strings must live as long as
    // this does.
    std::vector<char*> paths;
    TextRules rules = TextRules::Lenient;
};

TwoPaths twoPathsOf(std::span<char* const> words, bool takesStrict, bool afterToo) {
    TwoPaths read;
    read.paths.assign(words.begin(), words.end());
    // Takes the word at this place out if it is exactly "--strict", letter case included. Erasing
    // it moves the later words up, so the paths end at 0 and 1 whichever place it had. A place
    // beyond the end is simply no match.
    const auto strictAt = [&read](std::size_t at) {
        if (at >= read.paths.size() || std::string_view(read.paths[at]) != "--strict") return false;
        read.paths.erase(read.paths.begin() + static_cast<std::ptrdiff_t>(at));
        read.rules = TextRules::Strict;
        return true;
    };
    // "--strict M T" matches at 0; "M T --strict" matches at 2, but only with afterToo. Once it
    // was found in front, a second one is not looked for and stays behind the paths, where it is
    // ignored.
    if (takesStrict && !strictAt(0) && afterToo) strictAt(2);
    return read;
}

int runGetMaterial(const CommandCall& call) {
    // A missing path prints the usage text with status 0, unlike a real run, which returns -1 or
    // -2.
    if (call.words.size() < 2) return usageText(call, 0);
    return singleFileStatus(getMaterial(call.words[0], call.words[1]));
}

int runApplyMaterial(const CommandCall& call) {
    const TwoPaths read = twoPathsOf(call.words, true, false);
    // Counted after "--strict" is taken out: "--strict M" is two words but only one path, and ends
    // in the usage text.
    if (read.paths.size() < 2) return usageText(call, 0);
    return singleFileStatus(applyMaterial(read.paths[0], read.paths[1], read.rules));
}

int runCheckMaterial(const CommandCall& call) {
    const TwoPaths read = twoPathsOf(call.words, true, true);
    // Here a missing path is 2, so that a script can tell it from a text that does not fit, which
    // is 1.
    if (read.paths.size() < 2) return usageText(call, 2);
    return checkMaterial(read.paths[0], read.paths[1], read.rules) == CommandResult::Done ? 0 : 1;
}

// The command is a template argument, so each instance is a function of its own that takes only
// the call, the same shape as the other entries in the table.
template <BatchCommand command>
int runBatch(const CommandCall& call) {
    BatchOptions options;
    // The reader has already printed what is wrong, so only the status is left to give.
    if (!readBatchOptions(call, command, options)) return 2;
    return batchStatus(runBatchCommand(options));
}

int runReplaceNames(const CommandCall& call) {
    ReplaceOptions options;
    if (!readReplaceOptions(call, options)) return 2;
    return replaceStatus(runReplaceNamesCommand(options));
}

int runRestoreMeshes(const CommandCall& call) {
    RestoreOptions options;
    if (!readRestoreOptions(call, options)) return 2;
    // The restore reports through the same result type as the batch commands and so shares their
    // mapping.
    return batchStatus(runRestoreMeshesCommand(options));
}

int runListMaterials(const CommandCall& call) {
    ListOptions options;
    if (!readListOptions(call, options)) return 2;
    return reportStatus(listMaterials(options));
}

int runCheckTextures(const CommandCall& call) {
    TextureCheckOptions options;
    if (!readTextureCheckOptions(call, options)) return 2;
    return reportStatus(runCheckTexturesCommand(options));
}

constexpr std::array<std::string_view, 1> twoPaths{"MESH TEXT"};
constexpr std::array<std::string_view, 1> strictTwoPaths{"[--strict] MESH TEXT"};
// The single-file commands have no usage line: they answer a missing path with the whole usage
// text and do not go through usageLine.
constexpr std::array<std::string_view, 0> noUsage{};

// A status keeps only its low eight bits on POSIX systems, which is why -1 is seen as 255 and -2
// as 254.
constexpr std::string_view singleFileStatuses = "  Exit status 255 (-1) when done, 254 (-2) when it failed.\n";
constexpr std::string_view batchStatuses =
    "  Exit status 0 when no mesh failed and no text was kept, 1 otherwise (or\n"
    "  when no mesh was found), 2 for an unusable command line.\n";

// The usage strings go into the one-line message of usageLine, while the synopsis strings may
// break over lines. Both spell out the same options, so a change to a command's list has to be
// made in both.
constexpr std::array<std::string_view, 1> getMaterialsUsage{"[-j N] [-q] [-f] [--texts DIR] [--] <path>..."};
constexpr std::array<std::string_view, 1> getMaterialsSynopsis{"[-j N] [-q] [-f] [--texts DIR] [--] PATH..."};
constexpr std::array<std::string_view, 1> applyMaterialsUsage{
    "[-j N] [-q] [-n] [--strict] [--texts DIR] [--backup DIR] [--] <path>..."};
constexpr std::array<std::string_view, 1> applyMaterialsSynopsis{
    "[-j N] [-q] [-n] [--strict] [--texts DIR] [--backup DIR]\n"
    "                  [--] PATH..."};
// Two forms, because --rules takes the place of FROM and TO; usageLine joins them with " or ".
constexpr std::array<std::string_view, 2> replaceNamesUsage{"[options] FROM TO <path>...",
                                                            "[options] --rules FILE <path>..."};
constexpr std::array<std::string_view, 2> replaceNamesSynopsis{"[options] FROM TO PATH...",
                                                               "[options] --rules FILE PATH..."};
constexpr std::array<std::string_view, 1> restoreMeshesUsage{"[options] DIR"};
constexpr std::array<std::string_view, 1> restoreMeshesSynopsis{"[-j N] [-q] [-n] [-f] [--backup DIR2] [--] DIR"};
constexpr std::array<std::string_view, 1> listMaterialsUsage{"[--format csv|jsonl|html] [--bom] [-j N] [--] <path>..."};
constexpr std::array<std::string_view, 1> listMaterialsSynopsis{"[--format csv|jsonl|html] [--bom] [-j N] PATH..."};
constexpr std::array<std::string_view, 1> checkTexturesUsage{
    "--root DIR [--root DIR]... [--format text|csv|jsonl|html] [--bom] [--fix-case [-n] [-q] [--backup DIR]] [-j N] "
    "[--] <path>..."};
constexpr std::array<std::string_view, 2> checkTexturesSynopsis{
    "--root DIR [--root DIR]... [--format F] [--bom] [-j N] PATH...",
    "--fix-case [-n] [-q] [--backup DIR] --root DIR [--root DIR]...\n"
    "                 [-j N] PATH..."};

// One row a command, its fields in the order Command declares them. The row binds the option list
// to the run function, so the list must be the one whose enum that function's reader uses. The
// commands that write many meshes or texts finish their work on an interrupt; the single-file and
// report commands remove their temporaries and end. The size is written out, so a new row needs it
// raised.
constexpr std::array<Command, 9> table{{
    {CommandId::GetMaterial,
     "-getMaterial",
     CommandFamily::SingleFile,
     {},
     noUsage,
     twoPaths,
     "      Write the materials of MESH to the text file TEXT (- is standard\n"
     "      output). An existing text is replaced; a mesh file never is.\n",
     singleFileStatuses,
     Response::RemoveTemporariesAndEnd,
     runGetMaterial},
    {CommandId::ApplyMaterial, "-applyMaterial", CommandFamily::SingleFile, options::applyMaterial, noUsage,
     strictTwoPaths,
     "      Rewrite MESH with the names and types of TEXT (- is standard input),\n"
     "      after checking that TEXT has the structure of MESH.\n",
     singleFileStatuses, Response::RemoveTemporariesAndEnd, runApplyMaterial},
    {CommandId::CheckMaterial, "-checkMaterial", CommandFamily::SingleFile, options::checkMaterial, noUsage,
     strictTwoPaths,
     "      Check that TEXT fits MESH and list what -applyMaterial would change;\n"
     "      nothing is written. Exit status 0 when it fits, 1 when it does not or\n"
     "      a file cannot be read, 2 when a path is missing.\n",
     "", Response::RemoveTemporariesAndEnd, runCheckMaterial},
    {CommandId::GetMaterials, "-getMaterials", CommandFamily::ManyMeshes, options::getMaterials, getMaterialsUsage,
     getMaterialsSynopsis,
     "      Write the text of every mesh. A text that differs from what would be\n"
     "      written (an edit) is kept, and the mesh counts as not done. A PATH\n"
     "      may be a .zip archive, read in place: its texts go under --texts DIR\n"
     "      (needed then), at the member paths.\n",
     batchStatuses, Response::FinishWork, runBatch<BatchCommand::GetMaterials>},
    {CommandId::ApplyMaterials, "-applyMaterials", CommandFamily::ManyMeshes, options::applyMaterials,
     applyMaterialsUsage, applyMaterialsSynopsis,
     "      Apply the text of every mesh that has one; a mesh the text would not\n"
     "      change is left alone. Meshes in folders without a text are passed over.\n"
     "      A line of a text that is passed over or read as best it can be (a\n"
     "      misspelt keyword, a type that is not a whole number, a line that\n"
     "      belongs to no material) is told on standard error with its number.\n",
     batchStatuses, Response::FinishWork, runBatch<BatchCommand::ApplyMaterials>},
    {CommandId::ReplaceNames, "-replaceNames", CommandFamily::ManyMeshes, options::replaceNames, replaceNamesUsage,
     replaceNamesSynopsis,
     "      Replace every FROM by TO in the names of every mesh, in the mesh\n"
     "      itself (no text is read or written); meshes where nothing matched\n"
     "      are left alone. Exit status 0 when a name changed, 1 when nothing\n"
     "      matched or a mesh failed, 2 for an unusable command line.\n",
     "", Response::FinishWork, runReplaceNames},
    {CommandId::RestoreMeshes, "-restoreMeshes", CommandFamily::ManyMeshes, options::restoreMeshes, restoreMeshesUsage,
     restoreMeshesSynopsis,
     "      Put back every mesh a --backup DIR kept, in the order of DIR's\n"
     "      manifest (morvMaterials-backup.tsv), run from the folder the backed-up\n"
     "      command ran in. A mesh changed since that run is kept as it is, one\n"
     "      that holds its old bytes already is left alone. Exit status as for\n"
     "      many meshes; a mesh kept counts as not done.\n",
     "", Response::FinishWork, runRestoreMeshes},
    // The report commands write no file (but for --fix-case): an interrupt ends them.
    {CommandId::ListMaterials, "-listMaterials", CommandFamily::ManyMeshes, options::listMaterials, listMaterialsUsage,
     listMaterialsSynopsis,
     "      Print every material of every mesh to standard output, in the order\n"
     "      of the walk: CSV (mesh,geom,lod,material,field,index,value), one\n"
     "      JSON object a material, or one HTML page to open in a browser (the\n"
     "      meshes as a tree, a search, the shaders, techniques and textures\n"
     "      used). Writes no file. A PATH may be a .zip archive, read in place:\n"
     "      its meshes are named ARCHIVE/member/path.\n",
     "  Exit status 0 when every mesh was read, 1 otherwise, 2 for an unusable\n  command line.\n",
     Response::RemoveTemporariesAndEnd, runListMaterials},
    {CommandId::CheckTextures, "-checkTextures", CommandFamily::ManyMeshes, options::checkTextures, checkTexturesUsage,
     checkTexturesSynopsis,
     "      Look every texture path of every mesh up under the roots, in order:\n"
     "      report each file found under no root, and each found only in another\n"
     "      letter case (which works on Windows, not on Linux), once with all its\n"
     "      spellings (\\ and / alike, case folded). Writes no file, but for\n"
     "      --fix-case.\n",
     "  Exit status 0 when every mesh was read (and every texture found exactly),\n"
     "  1 otherwise, 2 for an unusable command line.\n",
     Response::RemoveTemporariesAndEnd, runCheckTextures},
}};

}  // namespace

// The table is constant and lives as long as the program, so the span and the pointers and
// references given out below stay valid.
std::span<const Command> commandTable() { return table; }

// "-GETMATERIAL" finds "-getMaterial", since ASCII letter case is ignored. No match gives nullptr,
// which lets runCommandLine go on to its other readings of the word.
const Command* commandNamed(std::string_view word) {
    for (const Command& command : table) {
        if (equalsIgnoringAsciiCase(word, command.word)) return &command;
    }
    return nullptr;
}

// Returns the first row with this id, so an id must not stand in two rows. The last line only
// gives the reference something to refer to.
const Command& commandOf(CommandId id) {
    for (const Command& command : table) {
        if (command.id == id) return command;
    }
    return table.front();  // every id has its row
}

// Names the program once and the command before each form, as in "usage: morvMaterials
// -restoreMeshes [options] DIR".
std::string usageLine(const Command& command) {
    std::string line = "usage: morvMaterials ";
    for (std::size_t i = 0; i < command.usage.size(); ++i) {
        if (i > 0) line += " or ";
        line.append(command.word).append(" ").append(command.usage[i]);
    }
    return line;
}

int runCommandLine(std::span<char* const> arguments) {
    // Comes before any reading of the words, because a kept quote may have merged several of them
    // and whichever branch follows would then see the wrong arguments. It does not stop the run.
    hintAtKeptQuotes(arguments);
    // Asked before the table, so a request for help wins over the command it stands with and
    // nothing is run.
    if (const std::optional<std::string> help = helpAskedFor(arguments)) {
        // Passed as an argument, not as the format, so that a percent sign in the help is printed
        // as it is.
        formattedMessage("%s", help->c_str());
        return 0;
    }
    if (areDroppedPaths(arguments)) {
        // Installed before the work starts, so that an interrupt during the first mesh is already
        // answered by finishing the work. Dropped paths have no row in the table, so the response
        // is named here.
        interrupt::install(Response::FinishWork);
        // Kept in a variable because the wait for a key comes between the work and the return.
        const int status = batchStatus(runDroppedPaths(arguments));
        // A window opened for the tool alone (a drop in Explorer) would
        // close before its report could be read.
        if (platform::consoleIsOwnWindow()) platform::waitForKeyBeforeClosing();
        return status;
    }
    // With no arguments there is no first word to look up; the null pointer then leads down to the
    // usage text.
    const Command* command = arguments.empty() ? nullptr : commandNamed(arguments[0]);
    if (command) {
        interrupt::install(command->interrupt);
        // The command gets its word as typed, which its messages then repeat, and the words after
        // it. For a command given alone subspan(1) is an empty span.
        return command->run({arguments[0], arguments.subspan(1)});
    }
    if (!arguments.empty() && asksForVersion(arguments[0])) {
        formattedMessage(text::versionLine, MORV_VERSION);
        return 0;
    }
    // Reached with no arguments or with a first word nothing above recognised. Both end with
    // status 0; the hint comes after the usage text and only when there is a word to compare.
    printUsage();
    if (!arguments.empty()) hintAtMistypedCommand(arguments[0]);
    return 0;
}

}  // namespace morv
