/*
 * Turns the words of a script command into its options struct. Each reader parses with the rules
 * the command table holds for that command, copies flags and values over, checks combinations, and
 * last moves the operands into the paths or the folder. The first problem prints one line and
 * returns false, leaving the struct partly filled, so a caller must not run the command then.
 * Options left out keep the values the struct came with, except where a reader sets them outright,
 * as it does for flags and threads.
 */
#include "app/command_lines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_options.h"
#include "common/command_details.h"
#include "messages/console.h"

namespace morv {
namespace {

// Returns false so that a reader can report and give up in one return statement.
bool unusable(std::string_view file, std::string_view what) {
    detailMessage(file, what);
    return false;
}

// The words after the command word, read with the options the table gives
// the command.
bool parse(const CommandCall& call, CommandId id, ParsedCommandLine& parsed) {
    // The indexes stored in parsed refer to this command's own list. A reader must query them with
    // the enum that belongs to the same id, or it would ask about a different option.
    return parseOptions(call.word, call.words, commandOf(id).options, parsed) == CommandLineParse::Usable;
}

bool usage(const CommandCall& call, CommandId id) { return unusable(call.word, usageLine(commandOf(id))); }

std::optional<ListFormat> listFormatNamed(std::string_view name) {
    if (name == "csv") return ListFormat::Csv;
    if (name == "jsonl") return ListFormat::Jsonl;
    if (name == "html") return ListFormat::Html;
    return std::nullopt;
}

std::optional<TextureFormat> textureFormatNamed(std::string_view name) {
    if (name == "text") return TextureFormat::Text;
    if (name == "csv") return TextureFormat::Csv;
    if (name == "jsonl") return TextureFormat::Jsonl;
    if (name == "html") return TextureFormat::Html;
    return std::nullopt;
}

// "texture,shader": the fields named, each at least once.
bool readFields(std::string_view list, NameFields& fields) {
    // Starts from no field, so the list replaces the default instead of adding to it: "shader"
    // alone turns textures off.
    fields = {false, false, false};
    while (true) {
        // For "texture,shader" the comma is at 7: the first pass reads "texture" and drops 8
        // characters, the second finds no comma and ends after "shader". An empty list or a
        // trailing comma leaves an empty name, which is refused; a repeated name changes nothing.
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "texture") {
            fields.textures = true;
        } else if (name == "shader") {
            fields.shaders = true;
        } else if (name == "technique") {
            fields.techniques = true;
        } else {
            return false;
        }
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// The rules of -replaceNames: those of the files given with --rules, or FROM
// and TO, the first two operands (taken from operands).
bool readRules(const CommandCall& call, const ParsedCommandLine& parsed, std::vector<std::string>& operands,
               ReplaceOptions& options) {
    std::vector<ReplaceRule>& rules = options.replacement.rules;
    // With --rules the operands stay untouched, since they are then paths alone. The files add to
    // one list in the order given, and a failure in one ends the reading.
    // options.replacement.pathPrefix must be set before this call, because both kinds of rule are
    // judged by it.
    if (hasOption(parsed, options::ReplaceRules)) {
        for (const GivenOption& option : parsed.options)
            if (option.rule == options::ReplaceRules &&
                readRulesFile(option.value.c_str(), options.replacement.pathPrefix, rules) != RulesFileRead::Read)
                return false;
        return true;
    }
    if (operands.size() < 2) return usage(call, CommandId::ReplaceNames);
    ReplaceRule rule{operands[0], operands[1]};
    if (const std::string problem = ruleProblem(rule, options.replacement.pathPrefix); !problem.empty())
        return unusable(call.word, problem);
    rules.push_back(std::move(rule));
    // The operands "a b x y" become the rule a to b and leave the paths x and y.
    operands.erase(operands.begin(), operands.begin() + 2);
    return true;
}

}  // namespace

bool readBatchOptions(const CommandCall& call, BatchCommand command, BatchOptions& options) {
    // Both commands lay out their options by the one Batch enum, so the queries below serve
    // either. An option the command lacks is a nameless rule there, cannot have been given, and
    // reads as false.
    const CommandId id = command == BatchCommand::GetMaterials ? CommandId::GetMaterials : CommandId::ApplyMaterials;
    options.command = command;
    options.commandWord = call.word;
    ParsedCommandLine parsed;
    if (!parse(call, id, parsed)) return false;
    // Before "::" the lookup passes over the parameter named options and finds the namespace, so
    // options::Quiet is the option's place in the table.
    options.quiet = hasOption(parsed, options::Quiet);
    options.force = hasOption(parsed, options::Force);
    options.dryRun = hasOption(parsed, options::DryRun);
    options.rules = hasOption(parsed, options::Strict) ? TextRules::Strict : TextRules::Lenient;
    if (const std::optional<std::string_view> texts = lastValueOf(parsed, options::Texts)) {
        // "--texts=" parses well with an empty value, which names no folder.
        if (texts->empty()) return unusable(call.word, detail::textsFolderMissing);
        options.textsFolder = std::string(*texts);
    }
    if (!readBackupRequest(parsed, options::Backup, options::BackupAppend, call.word, options.backup)) return false;
    if (!readThreadCount(parsed, options::Jobs, call.word, options.threads)) return false;
    // Checked last, so that a bad option value is reported before a missing path.
    if (parsed.operands.empty()) return usage(call, id);
    options.paths = std::move(parsed.operands);
    return true;
}

bool readReplaceOptions(const CommandCall& call, ReplaceOptions& options) {
    options.commandWord = call.word;
    ParsedCommandLine parsed;
    if (!parse(call, CommandId::ReplaceNames, parsed)) return false;
    if (!readThreadCount(parsed, options::ReplaceJobs, call.word, options.threads)) return false;
    options.quiet = hasOption(parsed, options::ReplaceQuiet);
    options.dryRun = hasOption(parsed, options::ReplaceDryRun);
    if (!readBackupRequest(parsed, options::ReplaceBackup, options::ReplaceBackupAppend, call.word, options.backup))
        return false;
    NameReplacement& replacement = options.replacement;
    replacement.wholeNames = hasOption(parsed, options::ReplaceWhole);
    replacement.ignoreCase = hasOption(parsed, options::ReplaceIgnoreCase);
    // Must come before readRules, which reads pathPrefix to judge the rules.
    replacement.pathPrefix = hasOption(parsed, options::ReplacePath);
    // Without --in the fields keep their default; readFields runs only for a value that was given.
    if (const std::optional<std::string_view> in = lastValueOf(parsed, options::ReplaceIn);
        in && !readFields(*in, replacement.fields))
        return unusable(call.word, detail::badNameFields);
    if (!readRules(call, parsed, parsed.operands, options)) return false;
    // readRules has already taken FROM and TO away, so "-replaceNames a b" passes it and is
    // refused here for want of a path.
    if (parsed.operands.empty()) return usage(call, CommandId::ReplaceNames);
    options.paths = std::move(parsed.operands);
    return true;
}

bool readRestoreOptions(const CommandCall& call, RestoreOptions& options) {
    options.commandWord = call.word;
    ParsedCommandLine parsed;
    if (!parse(call, CommandId::RestoreMeshes, parsed)) return false;
    if (!readThreadCount(parsed, options::RestoreJobs, call.word, options.threads) ||
        !readBackupRequest(parsed, options::RestoreBackup, options::RestoreBackupAppend, call.word, options.backup))
        return false;
    options.quiet = hasOption(parsed, options::RestoreQuiet);
    options.dryRun = hasOption(parsed, options::RestoreDryRun);
    options.force = hasOption(parsed, options::RestoreForce);
    // Exactly one folder: a second operand is refused rather than ignored, and so is an empty
    // word.
    if (parsed.operands.size() != 1 || parsed.operands[0].empty()) return usage(call, CommandId::RestoreMeshes);
    options.folder = parsed.operands[0];
    return true;
}

bool readListOptions(const CommandCall& call, ListOptions& options) {
    options.commandWord = call.word;
    ParsedCommandLine parsed;
    if (!parse(call, CommandId::ListMaterials, parsed)) return false;
    if (!readThreadCount(parsed, options::ListJobs, call.word, options.threads)) return false;
    if (const std::optional<std::string_view> name = lastValueOf(parsed, options::ListFormat)) {
        // The type ListFormat and the enumerator options::ListFormat share a name: one is the
        // format, the other the place of --format in the list.
        const std::optional<ListFormat> format = listFormatNamed(*name);
        if (!format) return unusable(call.word, detail::badListFormat);
        options.format = *format;
    }
    options.bom = hasOption(parsed, options::ListBom);
    // Judges the format in effect after --format was read, so "--bom --format csv" is accepted in
    // either order.
    if (options.bom && options.format != ListFormat::Csv) return unusable(call.word, detail::bomWithoutCsv);
    if (parsed.operands.empty()) return usage(call, CommandId::ListMaterials);
    options.paths = std::move(parsed.operands);
    return true;
}

bool readTextureCheckOptions(const CommandCall& call, TextureCheckOptions& options) {
    options.commandWord = call.word;
    ParsedCommandLine parsed;
    if (!parse(call, CommandId::CheckTextures, parsed)) return false;
    if (!readThreadCount(parsed, options::CheckJobs, call.word, options.threads)) return false;
    // --root may be repeated and each one counts, in the order given; lastValueOf would keep only
    // the last.
    for (const GivenOption& option : parsed.options)
        if (option.rule == options::CheckRoot) options.roots.push_back(option.value);
    if (const std::optional<std::string_view> name = lastValueOf(parsed, options::CheckFormat)) {
        const std::optional<TextureFormat> format = textureFormatNamed(*name);
        if (!format) return unusable(call.word, detail::badTextureFormat);
        options.format = *format;
    }
    options.bom = hasOption(parsed, options::CheckBom);
    if (options.bom && options.format != TextureFormat::Csv) return unusable(call.word, detail::bomWithoutCsv);
    options.fixCase = hasOption(parsed, options::CheckFixCase);
    options.dryRun = hasOption(parsed, options::CheckDryRun);
    options.quiet = hasOption(parsed, options::CheckQuiet);
    if (!readBackupRequest(parsed, options::CheckBackup, options::CheckBackupAppend, call.word, options.backup))
        return false;
    // These options act on the rewriting alone, so without --fix-case they are refused instead of
    // being silently ignored. A lone --backup-append does not get this far: readBackupRequest
    // refuses it.
    if (!options.fixCase && (options.dryRun || options.quiet || options.backup))
        return unusable(call.word, detail::fixOptionWithoutFixCase);
    if (options.fixCase && options.format != TextureFormat::Text) return unusable(call.word, detail::fixCaseInText);
    // Both a root and a path are needed; lacking either prints the same usage line.
    if (options.roots.empty() || parsed.operands.empty()) return usage(call, CommandId::CheckTextures);
    options.paths = std::move(parsed.operands);
    return true;
}

}  // namespace morv
