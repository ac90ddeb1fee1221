/*
 * Puts the results of the texture check into words for people, as blocks and summary lines, and
 * into CSV or JSON rows for programs. The sentences are message texts whose fields filled replaces
 * in order, while the rows are built piece by piece. Problems and references hold indexes, not
 * names, so each must be passed with the tally it came from. For CSV, the text of
 * problemRowsHeader belongs before the first rows of appendProblemRows.
 */
#include "reports/texture_report.h"

#include <string_view>

#include "messages/message_texts.h"
#include "reports/listing_encoding.h"
#include "reports/report_names.h"

namespace morv {
namespace {

std::string number(std::size_t value) { return std::to_string(value); }

// A message text with its "%s" fields filled in order.
std::string filled(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    auto value = values.begin();
    for (std::size_t at = 0; at < format.size(); ++at) {
        // Only the format is scanned, so a "%s" inside a value is copied as it stands. With too
        // few values the remaining fields stay as written: "%s of %s" with only "2" gives "2 of
        // %s". Surplus values are dropped.
        if (format[at] == '%' && at + 1 < format.size() && format[at + 1] == 's' && value != values.end()) {
            out.append(*value++);
            // Steps over the "%"; the loop's own step then passes the "s".
            ++at;
        } else {
            out += format[at];
        }
    }
    return out;
}

const char* prefixOf(TextureLookup lookup) {
    switch (lookup) {
    case TextureLookup::OtherCase: return text::textureCaseMismatch;
    case TextureLookup::OutsideRoots: return text::textureOutsideRoots;
    // Found is listed only to complete the switch, and would get the text for missing. Without a
    // default, the compiler can warn when a new enumerator is not handled.
    case TextureLookup::Found:
    case TextureLookup::Missing: break;
    }
    return text::textureMissing;
}

void appendCsvRow(std::string& out, const TextureTally& tally, const TextureProblem& problem,
                  const ProblemReference& reference) {
    out.append(statusOf(problem.lookup)).append(",");
    appendCsvField(out, tally.spellings()[reference.spelling].name);
    out.append(",");
    // The row has one cell for the file found, so an ambiguous problem shows only its first match
    // here. With no match the cell stays empty, but the comma after it is still written to keep
    // the later columns in place.
    if (!problem.match.foundAs.empty()) appendCsvField(out, problem.match.foundAs.front());
    out.append(",");
    appendCsvField(out, tally.meshes()[reference.mesh]);
    const TexturePlace& place = reference.place;
    out.append(",").append(number(place.geom)).append(",").append(number(place.lod));
    out.append(",").append(number(place.material)).append(",").append(number(place.index));
    out.append(text::csvLineEnd);
}

void appendJsonObject(std::string& out, const TextureTally& tally, const TextureProblem& problem,
                      const ProblemReference& reference) {
    out.append("{\"status\":\"").append(statusOf(problem.lookup)).append("\",\"path\":");
    appendJsonString(out, tally.spellings()[reference.spelling].name);
    out.append(",\"found_as\":");
    // With no match the key is still written, with an empty string, so that each object has the
    // same keys.
    appendJsonString(out, problem.match.foundAs.empty() ? std::string_view() : problem.match.foundAs.front());
    out.append(",\"mesh\":");
    appendJsonString(out, tally.meshes()[reference.mesh]);
    const TexturePlace& place = reference.place;
    out.append(",\"geom\":").append(number(place.geom)).append(",\"lod\":").append(number(place.lod));
    out.append(",\"material\":").append(number(place.material)).append(",\"index\":").append(number(place.index));
    out.append("}\n");
}

}  // namespace

// The result is put between JSON quotes and into CSV cells without escaping, here and in the
// page's data, so the status texts must hold no quotes, backslashes, commas or line breaks.
const char* statusOf(TextureLookup lookup) {
    switch (lookup) {
    case TextureLookup::OtherCase: return text::textureStatusCaseMismatch;
    case TextureLookup::OutsideRoots: return text::textureStatusOutsideRoots;
    case TextureLookup::Found:
    case TextureLookup::Missing: break;
    }
    return text::textureStatusMissing;
}

// The first spelling heads the block and the others follow on lines of their own. The problem must
// have at least one spelling and one reference, since front() is called on both lists.
std::string problemBlock(const TextureTally& tally, const TextureProblem& problem) {
    const std::vector<TextureSpelling>& spellings = tally.spellings();
    std::string block = prefixOf(problem.lookup);
    block.append(printableName(spellings[problem.spellings.front()].name)).append("\n");
    for (std::size_t i = 1; i < problem.spellings.size(); ++i)
        block.append(text::textureAlsoWritten).append(printableName(spellings[problem.spellings[i]].name)).append("\n");
    for (const std::string& found : problem.match.foundAs)
        block.append(text::textureFoundAs).append(printableName(found)).append("\n");
    // No line end is added here or after the references, so any must come from the message texts.
    if (problem.ambiguous()) block.append(filled(text::textureAmbiguous, {number(problem.match.foundAs.size())}));
    const std::string& first = tally.meshes()[problem.references.front().mesh];
    block.append(filled(text::textureReferences,
                        {number(problem.references.size()), number(problem.meshes), printableName(first)}));
    return block;
}

std::string textureSummaryLine(const TextureCounts& counts, std::size_t meshesRead, std::size_t meshesNotRead) {
    // The values must stand in the order of the text's fields, as nothing but position ties them
    // together. The strings made by number live until the whole expression ends, long enough for
    // filled to copy them.
    return filled(text::textureSummary, {number(meshesRead), number(meshesNotRead), number(counts.references),
                                         number(counts.paths), number(counts.found), number(counts.caseMismatches),
                                         number(counts.missing), number(counts.outside), number(counts.emptySlots)});
}

std::string fixSummaryLine(const ReplaceCounts& counts, std::size_t ambiguousReferences, bool dryRun) {
    // Both texts receive the same five values, so their fields must agree in order.
    return filled(dryRun ? text::fixSummaryDry : text::fixSummary,
                  {number(counts.changed), number(counts.unchanged), number(counts.failed), number(counts.names),
                   number(ambiguousReferences)});
}

std::string problemRowsHeader(TextureFormat format, bool bom) {
    // Only CSV has a header; for other formats bom has no effect.
    if (format != TextureFormat::Csv) return {};
    std::string header = bom ? text::utf8ByteOrderMark : "";
    return header.append(text::textureCsvHeader).append(text::csvLineEnd);
}

void appendProblemRows(std::string& out, const TextureTally& tally, const TextureProblem& problem,
                       TextureFormat format) {
    // One row for each reference: a problem met in three places gives three rows with the same
    // status and file found. A format other than these two appends nothing.
    for (const ProblemReference& reference : problem.references) {
        if (format == TextureFormat::Csv) {
            appendCsvRow(out, tally, problem, reference);
        } else if (format == TextureFormat::Jsonl) {
            appendJsonObject(out, tally, problem, reference);
        }
    }
}

}  // namespace morv
