// The strict command line of the commands made for scripts (the batch,
// replace and report commands). Options may stand anywhere before "--" and
// take the usual forms: "-j 4", "-j4", "--jobs 4", "--jobs=4"; flags without a
// value may be grouped ("-qn"). "--" ends the options; "-" alone is an
// operand. Any other word beginning with "-" that names no option is refused.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/backup_plan.h"
#include "engine/worker_threads.h"

namespace morv {

// One option of a command: its names, its value and its line of help. The
// help of every command (--help) is made of these lines.
struct OptionRule {
    std::string_view shortNames;  // letters that name it after one dash ("jJ": the first is shown); may be empty
    std::string_view longName;    // the name after two dashes ("jobs"); may be empty
    std::string_view valueName;   // what its value is called in the help ("N"); empty for a flag
    std::string_view help;        // what it does, lines of the help ended by '\n'
    bool takesValue() const { return !valueName.empty(); }
};

struct GivenOption {
    std::size_t rule = 0;  // index into the rules passed to parseOptions
    std::string value;     // empty for a flag
};

struct ParsedCommandLine {
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // the other words, in order
};

enum class CommandLineParse { Usable, Unusable };

// Reads words, the command line after commandWord. Returns Unusable after a
// detail line on standard error ("morvMaterials: <commandWord>: ...") for a
// word beginning with "-" that names no option, an option that needs a value
// and has none, or a value given to a flag ("--quiet=x"); parsed is then
// unspecified. Nothing else is checked here (operand counts, values).
CommandLineParse parseOptions(std::string_view commandWord, std::span<char* const> words,
                              std::span<const OptionRule> rules, ParsedCommandLine& parsed);

// True when any given option is rules[rule].
bool hasOption(const ParsedCommandLine& parsed, std::size_t rule);

// The value of the last given rules[rule], if given.
std::optional<std::string_view> lastValueOf(const ParsedCommandLine& parsed, std::size_t rule);

// The threads of "-j N": a whole decimal number from 1 to maxThreadCount.
std::optional<unsigned> threadCountFrom(std::string_view text);

// Sets threads to the count of the last given rules[jobs] ("-j N"), or to
// defaultThreadCount() when none is given. Returns false, after a detail
// line on standard error after commandWord, when its value is no count
// (see threadCountFrom).
bool readThreadCount(const ParsedCommandLine& parsed, std::size_t jobs, std::string_view commandWord,
                     unsigned& threads);

// Reads --backup DIR (the last given rules[backup]) and --backup-append
// (rules[append]) into request. Returns false, after a detail line on
// standard error after commandWord, for an empty DIR or --backup-append
// without --backup.
bool readBackupRequest(const ParsedCommandLine& parsed, std::size_t backup, std::size_t append,
                       std::string_view commandWord, std::optional<BackupRequest>& request);

}  // namespace morv
