/*
 * Turns the words of a command line into a filled ReplaceOptions, or into a detail line and
 * Unusable. parseReplaceCommandLine first splits the words by the option table, then readOptions
 * sets the flags, and readRules collects the rules from files or from the first two operands. The
 * order counts, because rules are checked according to the path flag that readOptions sets. What
 * is left of the operands becomes the paths.
 */
#include "replace/replace_names_command_line.h"

#include <array>
#include <span>
#include <string_view>

#include "common/command_details.h"
#include "engine/command_line_options.h"
#include "messages/console.h"
#include "model/ascii.h"

namespace morv {
namespace {

// The enumerators stand in the order of the rows of replaceOptions and serve as their indexes, so
// a row added or moved there needs the same change here.
enum ReplaceOption : std::size_t { Jobs, Quiet, DryRun, Whole, IgnoreCase, In, Rules, Backup, BackupAppend, Path };
constexpr std::array<OptionRule, 10> replaceOptions{{
    {"jJ", "jobs", true},
    {"q", "quiet", false},
    {"n", "dry-run", false},
    {"", "whole", false},
    {"", "ignore-case", false},
    {"", "in", true},
    {"", "rules", true},
    {"", "backup", true},
    {"", "backup-append", false},
    {"", "path", false},
}};

// "texture,shader": the fields named, each at least once.
bool readFields(std::string_view list, NameFields& fields) {
    // Clears the default as well, so "shader" alone leaves textures unedited.
    fields = {false, false, false};
    while (true) {
        const std::size_t comma = list.find(',');
        // An empty name is refused, and so are an empty list and a comma at the end: after
        // "texture," the next name is "". A field named twice does no harm.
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

// Returns false so that a reader can report and fail in one statement.
bool unusable(std::string_view file, std::string_view what) {
    detailMessage(file, what);
    return false;
}

bool readOptions(const ParsedCommandLine& parsed, ReplaceOptions& options) {
    const std::string& word = options.commandWord;
    if (!readThreadCount(parsed, Jobs, word, options.threads)) return false;
    options.quiet = hasOption(parsed, Quiet);
    options.dryRun = hasOption(parsed, DryRun);
    if (!readBackupRequest(parsed, Backup, BackupAppend, word, options.backup)) return false;
    NameReplacement& replacement = options.replacement;
    replacement.wholeNames = hasOption(parsed, Whole);
    replacement.ignoreCase = hasOption(parsed, IgnoreCase);
    replacement.pathPrefix = hasOption(parsed, Path);
    // Without --in the defaults of NameFields stand, which choose textures only.
    if (const std::optional<std::string_view> in = lastValueOf(parsed, In); in && !readFields(*in, replacement.fields))
        return unusable(word, detail::badNameFields);
    return true;
}

// The rules: those of the files given with --rules, or FROM and TO, the
// first two operands (taken from operands).
bool readRules(const ParsedCommandLine& parsed, std::vector<std::string>& operands, ReplaceOptions& options) {
    std::vector<ReplaceRule>& rules = options.replacement.rules;
    if (hasOption(parsed, Rules)) {
        // Files are read in the order given and append to the same vector; the first that fails
        // ends the reading.
        for (const GivenOption& option : parsed.options)
            if (option.rule == Rules &&
                readRulesFile(option.value.c_str(), options.replacement.pathPrefix, rules) != RulesFileRead::Read)
                return false;
        return true;
    }
    // With --rules this point is not reached, so there every operand is a path. Two operands
    // without a path pass here and are refused by the caller, which finds none left.
    if (operands.size() < 2) return unusable(options.commandWord, detail::replaceUsage);
    ReplaceRule rule{operands[0], operands[1]};
    // Rules typed on the command line meet the same check as those in a file, but the detail names
    // the command word.
    if (const std::string problem = ruleProblem(rule, options.replacement.pathPrefix); !problem.empty())
        return unusable(options.commandWord, problem);
    rules.push_back(std::move(rule));
    // Takes FROM and TO away, so that they are not walked as paths.
    operands.erase(operands.begin(), operands.begin() + 2);
    return true;
}

}  // namespace

bool isReplaceNamesCommand(const char* word) { return equalsIgnoringAsciiCase(word, "-replaceNames"); }

ReplaceCommandLine parseReplaceCommandLine(int argc, char** argv, ReplaceOptions& options) {
    // Set before anything is parsed, since the details of every later step name this word.
    options.commandWord = argc >= 2 ? argv[1] : "-replaceNames";
    ParsedCommandLine parsed;
    // The steps run left to right and stop at the first that fails, so no rules file is opened
    // when an option is bad.
    if (parseOptions(options.commandWord, wordsAfterCommand(argc, argv), replaceOptions, parsed) !=
            CommandLineParse::Usable ||
        !readOptions(parsed, options) || !readRules(parsed, parsed.operands, options))
        return ReplaceCommandLine::Unusable;
    if (parsed.operands.empty()) {
        detailMessage(options.commandWord, detail::replaceUsage);
        return ReplaceCommandLine::Unusable;
    }
    options.paths = std::move(parsed.operands);
    return ReplaceCommandLine::Usable;
}

}  // namespace morv
