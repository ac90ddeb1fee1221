/*
 * Applies literal replacement rules to names and reads such rules from a text file. Each rule line
 * is split at its tab and passed through ruleProblem before it joins the list, so a file cannot
 * supply an empty from. applyTo then carries one string through the rules in order, so their order
 * can change the outcome: a to b followed by b to c turns "a" into "c".
 */
#include "commands/name_replacement.h"

#include "commands/command_details.h"
#include "messages/console.h"
#include "messages/detail_texts.h"
#include "model/ascii.h"
#include "platform/file_buffer.h"

namespace morv {
namespace {

bool sameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? equalsIgnoringAsciiCase(a, b) : a == b;
}

// Where from next occurs in name, at or after at; npos when nowhere.
std::size_t findFrom(std::string_view name, std::string_view from, std::size_t at, bool ignoreCase) {
    if (!ignoreCase) return name.find(from, at);
    // The sizes are compared first because the subtraction is unsigned and would wrap for a from
    // longer than name.
    for (; from.size() <= name.size() && at <= name.size() - from.size(); ++at)
        if (equalsIgnoringAsciiCase(name.substr(at, from.size()), from)) return at;
    return std::string_view::npos;
}

std::string replaceAll(std::string_view name, const ReplaceRule& rule, bool ignoreCase) {
    std::size_t at = findFrom(name, rule.from, 0, ignoreCase);
    if (at == std::string_view::npos) return std::string(name);
    std::string out;
    std::size_t copied = 0;  // name[0, copied) is in out
    // The search runs over name, not out, so text put in by this rule is not matched again: X to
    // XY on "aXbX" copies "aXY", resumes at index 2 and ends with "aXYbXY". An empty from would
    // leave copied where it is and the loop would not end.
    for (; at != std::string_view::npos; at = findFrom(name, rule.from, copied, ignoreCase)) {
        out.append(name.substr(copied, at - copied)).append(rule.to);
        copied = at + rule.from.size();
    }
    return out.append(name.substr(copied));
}

// The first NUL, CR or LF of text, as a problem of the part named what.
std::string badByte(const char* what, std::string_view text) {
    // The explicit length 3 keeps the leading NUL from ending the set; the position reported
    // counts from 1.
    const std::size_t at = text.find_first_of(std::string_view("\0\r\n", 3));
    if (at == std::string_view::npos) return {};
    return detail::byteNoNameHolds(what, text[at], at + 1);
}

// One line of a rules file, without its line end. Returns false after the
// detail line.
bool takeRuleLine(const char* path, std::size_t lineNumber, std::string_view line, std::vector<ReplaceRule>& rules) {
    if (line.empty() || line[0] == '#') return true;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        detailMessage(path, detail::rulesLine(lineNumber, detail::rulesNoTab));
        return false;
    }
    if (const std::size_t second = line.find('\t', tab + 1); second != std::string_view::npos) {
        detailMessage(path, detail::rulesLine(lineNumber, detail::rulesSecondTab(second + 1)));
        return false;
    }
    // An empty TO is accepted, so "_old" and a tab with nothing after it deletes "_old".
    ReplaceRule rule{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    if (const std::string problem = ruleProblem(rule); !problem.empty()) {
        detailMessage(path, detail::rulesLine(lineNumber, problem));
        return false;
    }
    rules.push_back(std::move(rule));
    return true;
}

}  // namespace

std::string NameReplacement::applyTo(std::string_view name) const {
    std::string result(name);
    for (const ReplaceRule& rule : rules) {
        if (wholeNames) {
            if (sameBytes(result, rule.from, ignoreCase)) result = rule.to;
        } else {
            result = replaceAll(result, rule, ignoreCase);
        }
    }
    return result;
}

std::string ruleProblem(const ReplaceRule& rule) {
    if (rule.from.empty()) return detail::emptyFrom;
    if (std::string problem = badByte("FROM", rule.from); !problem.empty()) return problem;
    return badByte("TO", rule.to);
}

RulesFileRead readRulesFile(const char* path, std::vector<ReplaceRule>& rules) {
    FileBuffer file;
    IoFailure why;
    if (!file.readWholeFile(path, why)) {
        detailMessage(path, detail::ioFailure(why));
        return RulesFileRead::Unusable;
    }
    std::string_view text(reinterpret_cast<const char*>(file.data.get()), file.size);
    // Left in place, the mark would become part of the first line's FROM or hide its '#'.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The caller's vector may already hold rules, so only growth shows that this file gave one.
    // Rules taken before an unusable line stay in it.
    const std::size_t before = rules.size();
    for (std::size_t lineNumber = 1; !text.empty(); ++lineNumber) {
        const std::size_t end = text.find('\n');
        // With no LF left, end is npos and the rest of the text is the last line.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!takeRuleLine(path, lineNumber, line, rules)) return RulesFileRead::Unusable;
    }
    if (rules.size() == before) {
        detailMessage(path, detail::noRules);
        return RulesFileRead::Unusable;
    }
    return RulesFileRead::Read;
}

}  // namespace morv
