/*
 * Applies literal replacement rules to a name, and reads such rules from a file. applyTo gives
 * each rule the result of the one before and picks the whole-name, prefix, folded or exact form of
 * matching by the flags. readRulesFile splits the text into lines, and takeRuleLine turns each
 * into a rule once ruleProblem finds nothing against it. The replacing functions depend on that
 * check, since they need a from that is not empty.
 */
#include "replace/name_replacement.h"

#include <optional>

#include "common/command_details.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "model/game_path.h"
#include "platform/file_buffer.h"

namespace morv {
namespace {

// pathPrefix is tested first, so ignoreCase makes no difference when both are set.
bool sameName(std::string_view a, std::string_view b, const NameReplacement& replacement) {
    if (replacement.pathPrefix) return gamePathKey(a) == gamePathKey(b);
    if (replacement.ignoreCase) return foldedKey(a, Separators::Distinct) == foldedKey(b, Separators::Distinct);
    return a == b;
}

// The search goes on in the old name after each match, so text put in is not searched again by the
// same rule: "aaa" with "aa" to "b" gives "ba". An empty from would match at the same place
// without end.
std::string replaceAll(std::string_view name, const ReplaceRule& rule) {
    std::size_t at = name.find(rule.from);
    if (at == std::string_view::npos) return std::string(name);
    std::string out;
    std::size_t copied = 0;  // name[0, copied) is in out
    for (; at != std::string_view::npos; at = name.find(rule.from, copied)) {
        out.append(name.substr(copied, at - copied)).append(rule.to);
        copied = at + rule.from.size();
    }
    return out.append(name.substr(copied));
}

std::string replaceAllFolded(std::string_view name, const ReplaceRule& rule) {
    const FoldedPattern from(rule.from, Separators::Distinct);
    auto found = from.find(name, 0);
    if (!found) return std::string(name);
    std::string out;
    std::size_t copied = 0;  // name[0, copied) is in out
    for (; found; found = from.find(name, copied)) {
        out.append(name.substr(copied, found->first - copied)).append(rule.to);
        // The end comes from the match and not from the size of from, since letters that fold
        // alike can differ in length as UTF-8.
        copied = found->second;
    }
    return out.append(name.substr(copied));
}

std::string replacePrefix(std::string_view name, const ReplaceRule& rule) {
    const std::optional<std::size_t> matched = GamePathPrefix(rule.from).matchLength(name);
    if (!matched) return std::string(name);
    // The rest still begins with its own separator, so one at the end of to would double it:
    // "textures/a.dds" with "textures" to "data/" gives "data/a.dds".
    const std::string_view to = withoutTrailingSeparators(rule.to);
    std::string_view rest = name.substr(*matched);
    if (to.empty() && !rest.empty()) rest.remove_prefix(1);  // the separator after the match
    return std::string(to).append(rest);
}

// The first NUL, CR or LF of text, as a problem of the part named what.
std::string badByte(const char* what, std::string_view text) {
    // The length is given because the set begins with a NUL, at which a plain literal would end
    // and leave nothing to look for.
    const std::size_t at = text.find_first_of(std::string_view("\0\r\n", 3));
    if (at == std::string_view::npos) return {};
    // Positions are told from 1: a line feed in "a\nb" is at byte 2.
    return detail::byteNoNameHolds(what, text[at], at + 1);
}

// One line of a rules file, without its line end. Returns false after the
// detail line.
bool takeRuleLine(const char* path, std::size_t lineNumber, std::string_view line, bool pathPrefix,
                  std::vector<ReplaceRule>& rules) {
    // Only a '#' in the first column makes a comment, so a FROM that begins with '#' cannot be
    // written in a rules file.
    if (line.empty() || line[0] == '#') return true;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        detailMessage(path, detail::rulesLine(lineNumber, detail::rulesNoTab));
        return false;
    }
    // Neither part can hold a tab, as a second one is refused. In "a", tab, "b", tab, "c" it is
    // reported at byte 4.
    if (const std::size_t second = line.find('\t', tab + 1); second != std::string_view::npos) {
        detailMessage(path, detail::rulesLine(lineNumber, detail::rulesSecondTab(second + 1)));
        return false;
    }
    // Nothing after the tab gives an empty to, which is allowed and deletes what matches.
    ReplaceRule rule{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    if (const std::string problem = ruleProblem(rule, pathPrefix); !problem.empty()) {
        detailMessage(path, detail::rulesLine(lineNumber, problem));
        return false;
    }
    rules.push_back(std::move(rule));
    return true;
}

}  // namespace

std::string NameReplacement::applyTo(std::string_view name) const {
    std::string result(name);
    // Order matters: with a to b and then b to c, the name "a" ends as "c".
    for (const ReplaceRule& rule : rules) {
        if (wholeNames) {
            if (sameName(result, rule.from, *this)) result = rule.to;
        } else if (pathPrefix) {
            result = replacePrefix(result, rule);
        } else {
            result = ignoreCase ? replaceAllFolded(result, rule) : replaceAll(result, rule);
        }
    }
    return result;
}

std::string ruleProblem(const ReplaceRule& rule, bool pathPrefix) {
    if (rule.from.empty()) return detail::emptyFrom;
    if (std::string problem = badByte("FROM", rule.from); !problem.empty()) return problem;
    if (std::string problem = badByte("TO", rule.to); !problem.empty()) return problem;
    // Without its trailing separators such a from would be an empty prefix.
    if (pathPrefix && withoutTrailingSeparators(rule.from).empty()) return detail::fromOnlySeparators;
    return {};
}

RulesFileRead readRulesFile(const char* path, bool pathPrefix, std::vector<ReplaceRule>& rules) {
    FileBuffer file;
    IoFailure why;
    if (!file.readWholeFile(path, why)) {
        detailMessage(path, detail::ioFailure(why));
        return RulesFileRead::Unusable;
    }
    std::string_view text(reinterpret_cast<const char*>(file.data.get()), file.size);
    // Left in place, the mark would become part of the first FROM or hide a '#' that starts the
    // file.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The rules may already hold those of earlier files; the count lets a file without any of its
    // own be refused.
    const std::size_t before = rules.size();
    for (std::size_t lineNumber = 1; !text.empty(); ++lineNumber) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed is taken whole, and a line feed at the very end adds no
        // empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Only one CR goes; another left in a rule is refused by ruleProblem.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Rules taken from earlier lines stay in the vector, so a caller must not use it after
        // Unusable.
        if (!takeRuleLine(path, lineNumber, line, pathPrefix, rules)) return RulesFileRead::Unusable;
    }
    if (rules.size() == before) {
        detailMessage(path, detail::noRules);
        return RulesFileRead::Unusable;
    }
    return RulesFileRead::Read;
}

}  // namespace morv
