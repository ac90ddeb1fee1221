/*
 * Writes the texture page's data as one JSON object at the end of the caller's string.
 * appendTexturePageData lays down the outer object and passes the counts, mesh names and each
 * problem to helpers that append to the same string and keep nothing between calls. References go
 * out as positions in the lists written before them, so mesh names must keep the tally's order and
 * spellings their problem's order.
 */
#include "reports/texture_page.h"

#include <algorithm>

#include "reports/report_page.h"
#include "reports/texture_report.h"

namespace morv {
namespace {

void appendNumber(std::string& out, std::size_t value) { out.append(std::to_string(value)); }

void appendNames(std::string& out, const std::vector<std::string>& names) {
    out += '[';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out += ',';
        appendPageJsonString(out, names[i]);
    }
    out += ']';
}

void appendSummary(std::string& out, const TextureCounts& counts, std::size_t meshesRead, std::size_t meshesNotRead) {
    const std::pair<const char*, std::size_t> fields[] = {
        {"meshesRead", meshesRead},  {"meshesNotRead", meshesNotRead}, {"references", counts.references},
        {"paths", counts.paths},     {"found", counts.found},          {"caseMismatches", counts.caseMismatches},
        {"missing", counts.missing}, {"outside", counts.outside},      {"emptySlots", counts.emptySlots},
    };
    out += '{';
    for (const auto& [name, value] : fields) {
        // The last character written tells whether a comma is due: after the opening brace none,
        // after a field's digits one.
        if (out.back() != '{') out += ',';
        // The names are the plain literals above, so they need no escaping.
        out.append("\"").append(name).append("\":");
        appendNumber(out, value);
    }
    out += '}';
}

void appendProblem(std::string& out, const TextureTally& tally, const TextureProblem& problem) {
    out.append("[\"").append(statusOf(problem.lookup)).append("\",[");
    for (std::size_t i = 0; i < problem.spellings.size(); ++i) {
        if (i != 0) out += ',';
        appendPageJsonString(out, tally.spellings()[problem.spellings[i]].name);
    }
    out.append("],");
    appendNames(out, problem.match.foundAs);
    out.append(problem.ambiguous() ? ",true,[" : ",false,[");
    for (std::size_t i = 0; i < problem.references.size(); ++i) {
        const ProblemReference& reference = problem.references[i];
        if (i != 0) out += ',';
        // A reference holds its spelling's index in the whole tally, but the page needs the
        // position within this problem: with spellings {4, 9}, a reference to 9 is written as 1.
        // The spelling must be in the problem's list, or the position would lie one past its end.
        const auto spelling =
            static_cast<std::size_t>(std::find(problem.spellings.begin(), problem.spellings.end(), reference.spelling) -
                                     problem.spellings.begin());
        out += '[';
        for (const std::size_t value :
             {reference.mesh, spelling, std::size_t{reference.place.geom}, std::size_t{reference.place.lod},
              std::size_t{reference.place.material}, std::size_t{reference.place.index}}) {
            if (out.back() != '[') out += ',';
            appendNumber(out, value);
        }
        out += ']';
    }
    // Closes the list of references, opened together with the ambiguous flag, and then the problem
    // itself.
    out.append("]]");
}

}  // namespace

void appendTexturePageData(std::string& out, const TextureTally& tally, std::size_t meshesRead,
                           std::size_t meshesNotRead) {
    out.append("{\"summary\":");
    appendSummary(out, tally.counts(), meshesRead, meshesNotRead);
    out.append(",\"meshes\":");
    appendNames(out, tally.meshes());
    out.append(",\"problems\":[");
    for (std::size_t i = 0; i < tally.problems().size(); ++i) {
        if (i != 0) out += ',';
        appendProblem(out, tally, tally.problems()[i]);
    }
    out.append("]}");
}

}  // namespace morv
