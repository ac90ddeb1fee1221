/*
 * Splits the words after a command into options and operands by a list of rules, then answers
 * typed questions about the result. parseOptions walks the words once and hands those with a dash
 * to the long or the short reader; both move the shared index on when they take the next word as a
 * value. An option is recorded by its rule's index, so the later queries must use indexes into the
 * same list that was parsed with. The first word that cannot be read prints a detail line and ends
 * the parse.
 */
#include "app/command_line_options.h"

#include <charconv>
#include <optional>
#include <string>

#include "common/command_details.h"
#include "messages/console.h"

namespace morv {
namespace {

// The index of the rule with that name, or nothing.
std::optional<std::size_t> ruleWithShortName(std::span<const OptionRule> rules, char letter) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].shortNames.find(letter) != std::string_view::npos) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> ruleWithLongName(std::span<const OptionRule> rules, std::string_view name) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // "--=x" has an empty name; without the test for empty it would match a rule that has no
        // long name.
        if (!rules[i].longName.empty() && rules[i].longName == name) return i;
    }
    return std::nullopt;
}

// Reads one word of two dashes ("--jobs", "--jobs=4"); a value may be the next word.
bool readLongOption(std::string_view commandWord, std::span<char* const> words, std::size_t& at,
                    std::span<const OptionRule> rules, ParsedCommandLine& parsed) {
    const std::string_view word = words[at];
    const std::string_view body = word.substr(2);
    // In "--jobs=4" the '=' is at 4 of the body, giving the name "jobs" and the value "4". Without
    // '=' this is npos, and substr then takes the whole body as the name.
    const std::size_t equals = body.find('=');
    const std::optional<std::size_t> found = ruleWithLongName(rules, body.substr(0, equals));
    if (!found) {
        detailMessage(commandWord, detail::unknownOption(word, commandWord));
        return false;
    }
    const std::size_t rule = *found;
    GivenOption given{rule, {}};
    if (!rules[rule].takesValue()) {
        if (equals != std::string_view::npos) {
            detailMessage(commandWord, detail::optionTakesNoValue(word.substr(0, 2 + equals), commandWord));
            return false;
        }
    } else if (equals != std::string_view::npos) {
        // "--jobs=" gives an empty value here and does not reach for the next word; the reader of
        // the value has to judge it.
        given.value = body.substr(equals + 1);
    } else if (at + 1 < words.size()) {
        // The next word is taken whatever it looks like, even "--" or "-q". Moving at keeps
        // parseOptions from reading it again.
        given.value = words[++at];
    } else {
        detailMessage(commandWord, detail::optionNeedsValue(word, commandWord));
        return false;
    }
    parsed.options.push_back(std::move(given));
    return true;
}

// Reads one word of one dash: grouped flags ("-qn"), the last of which may
// take a value, attached ("-j4") or as the next word ("-j 4").
bool readShortOptions(std::string_view commandWord, std::span<char* const> words, std::size_t& at,
                      std::span<const OptionRule> rules, ParsedCommandLine& parsed) {
    const std::string_view word = words[at];
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
        const std::optional<std::size_t> found = ruleWithShortName(rules, word[letter]);
        if (!found) {
            // The whole word is named: "-dry-run" is refused as itself.
            detailMessage(commandWord, detail::unknownOption(word, commandWord));
            return false;
        }
        const std::size_t rule = *found;
        GivenOption given{rule, {}};
        if (rules[rule].takesValue()) {
            // The rest of the word is the value, so "-qj4" records q and then j with "4", and
            // "-jq" gives j the value "q". An option with a value therefore ends its group.
            if (letter + 1 < word.size()) {
                given.value = word.substr(letter + 1);
            } else if (at + 1 < words.size()) {
                given.value = words[++at];
            } else {
                detailMessage(commandWord, detail::optionNeedsValue(word.substr(letter - 1, 2), commandWord));
                return false;
            }
            parsed.options.push_back(std::move(given));
            return true;
        }
        parsed.options.push_back(std::move(given));
    }
    return true;
}

}  // namespace

CommandLineParse parseOptions(std::string_view commandWord, std::span<char* const> words,
                              std::span<const OptionRule> rules, ParsedCommandLine& parsed) {
    parsed = {};
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string_view word = words[at];
        // An empty word and "-" alone are too short to be options. Once "--" was seen, a word such
        // as "-x" lands here too, and so does a second "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            parsed.operands.emplace_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const bool read = word[1] == '-' ? readLongOption(commandWord, words, at, rules, parsed)
                                         : readShortOptions(commandWord, words, at, rules, parsed);
        if (!read) return CommandLineParse::Unusable;
    }
    return CommandLineParse::Usable;
}

bool hasOption(const ParsedCommandLine& parsed, std::size_t rule) {
    for (const GivenOption& option : parsed.options) {
        if (option.rule == rule) return true;
    }
    return false;
}

// A later option overrides an earlier one: "-j 2 -j 8" yields "8". The view points into parsed, so
// it must not outlive it or a change to its options. A flag that was given yields an empty value,
// not nothing.
std::optional<std::string_view> lastValueOf(const ParsedCommandLine& parsed, std::size_t rule) {
    std::optional<std::string_view> value;
    for (const GivenOption& option : parsed.options) {
        if (option.rule == rule) value = option.value;
    }
    return value;
}

std::optional<unsigned> threadCountFrom(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts no blank and no sign for an unsigned, and reports an empty text or an
    // overflow as an error. It stops quietly at the first other character, so "4x" is caught by
    // comparing end.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxThreadCount) {
        return std::nullopt;
    }
    return value;
}

bool readThreadCount(const ParsedCommandLine& parsed, std::size_t jobs, std::string_view commandWord,
                     unsigned& threads) {
    // Set first, so that threads holds a usable count even when false is returned.
    threads = defaultThreadCount();
    const std::optional<std::string_view> given = lastValueOf(parsed, jobs);
    if (!given) return true;
    const std::optional<unsigned> count = threadCountFrom(*given);
    if (!count) {
        detailMessage(commandWord, detail::badThreadCount(maxThreadCount));
        return false;
    }
    threads = *count;
    return true;
}

bool readBackupRequest(const ParsedCommandLine& parsed, std::size_t backup, std::size_t append,
                       std::string_view commandWord, std::optional<BackupRequest>& request) {
    request.reset();
    const std::optional<std::string_view> folder = lastValueOf(parsed, backup);
    if (!folder) {
        if (!hasOption(parsed, append)) return true;
        detailMessage(commandWord, detail::backupAppendAlone);
        return false;
    }
    // "--backup=" or an empty next word gives an empty folder; it is refused here rather than
    // passed on as a path.
    if (folder->empty()) {
        detailMessage(commandWord, detail::backupFolderMissing);
        return false;
    }
    request = BackupRequest{std::string(*folder), hasOption(parsed, append)};
    return true;
}

}  // namespace morv
