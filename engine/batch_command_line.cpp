/*
 * Turns the argv of an export or apply command into a BatchOptions. The word after the program
 * name picks one of two rule tables, both laid out by BatchOption, so parsed options are read back
 * by the same index whichever command was given. Values are then checked, and the operands become
 * the paths. Each early return of false leaves options partly filled, so a caller must not run
 * with it.
 */
#include "engine/batch_command_line.h"

#include <array>
#include <span>

#include "common/command_details.h"
#include "engine/command_line_options.h"
#include "messages/console.h"
#include "model/ascii.h"

namespace morv {
namespace {

// Both commands' options, at the same places; an option of the other
// command has no names here, so it is refused as unknown.
enum BatchOption : std::size_t { Jobs, Quiet, Texts, Force, DryRun, Backup, BackupAppend, Strict, OptionCount };
constexpr OptionRule notAnOption{"", "", false};
// Rows follow the order of BatchOption; one added or moved in a single table would make hasOption
// and lastValueOf answer for another option.
constexpr std::array<OptionRule, OptionCount> exportOptions{{
    {"jJ", "jobs", true},
    {"q", "quiet", false},
    {"", "texts", true},
    {"f", "force", false},
    notAnOption,
    notAnOption,
    notAnOption,
    notAnOption,
}};
constexpr std::array<OptionRule, OptionCount> applyOptions{{
    {"jJ", "jobs", true},
    {"q", "quiet", false},
    {"", "texts", true},
    notAnOption,
    {"n", "dry-run", false},
    {"", "backup", true},
    {"", "backup-append", false},
    {"", "strict", false},
}};

}  // namespace

std::optional<BatchCommand> batchCommandNamed(const char* word) {
    if (equalsIgnoringAsciiCase(word, "-getMaterials")) return BatchCommand::GetMaterials;
    if (equalsIgnoringAsciiCase(word, "-applyMaterials")) return BatchCommand::ApplyMaterials;
    return std::nullopt;
}

bool parseBatchCommandLine(int argc, char** argv, BatchOptions& options) {
    const std::optional<BatchCommand> command = argc >= 2 ? batchCommandNamed(argv[1]) : std::nullopt;
    if (!command) {
        detailMessage(argc >= 2 ? argv[1] : "morvMaterials", detail::batchUsage);
        return false;
    }
    options.command = *command;
    options.commandWord = argv[1];
    ParsedCommandLine parsed;
    const std::span<char* const> words = wordsAfterCommand(argc, argv);
    const std::span<const OptionRule> rules =
        options.command == BatchCommand::GetMaterials ? std::span<const OptionRule>(exportOptions) : applyOptions;
    if (parseOptions(options.commandWord, words, rules, parsed) != CommandLineParse::Usable) return false;
    options.quiet = hasOption(parsed, Quiet);
    // Force has no name in applyOptions, nor DryRun and Strict in exportOptions, so each stays off
    // for the command that lacks it.
    options.force = hasOption(parsed, Force);
    options.dryRun = hasOption(parsed, DryRun);
    options.rules = hasOption(parsed, Strict) ? TextRules::Strict : TextRules::Lenient;
    if (const std::optional<std::string_view> texts = lastValueOf(parsed, Texts)) {
        // An empty folder name, as from "--texts=", must stop here: textPathOf in the batch calls
        // back() on this string, which is undefined for an empty one.
        if (texts->empty()) {
            detailMessage(options.commandWord, detail::textsFolderMissing);
            return false;
        }
        options.textsFolder = std::string(*texts);
    }
    // Called even without --backup, since --backup-append alone is unusable.
    if (!readBackupRequest(parsed, Backup, BackupAppend, options.commandWord, options.backup)) return false;
    if (!readThreadCount(parsed, Jobs, options.commandWord, options.threads)) return false;
    if (parsed.operands.empty()) {
        detailMessage(options.commandWord, options.command == BatchCommand::GetMaterials ? detail::exportBatchUsage
                                                                                         : detail::applyBatchUsage);
        return false;
    }
    options.paths = std::move(parsed.operands);
    return true;
}

}  // namespace morv
