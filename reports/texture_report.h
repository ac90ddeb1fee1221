// How -checkTextures tells its problems: for people, a block per real file
// and the summary; for programs, a CSV row or a JSON object per reference.
#pragma once

#include <cstddef>
#include <string>

#include "replace/replace_report.h"
#include "reports/texture_tally.h"

namespace morv {

enum class TextureFormat {
    Text,   // a block per problem, then the summary
    Csv,    // status,path,found_as,mesh,geom,lod,material,index: a row per reference
    Jsonl,  // a JSON object per reference with the same keys, one a line
    Html,   // a page with a problem a row (texture_page.h)
};

// A problem's status as the CSV, JSON lines and the page name it:
// "missing", "case mismatch" or "outside the roots".
const char* statusOf(TextureLookup lookup);

// The block of one problem (message_texts.h), names made printable.
std::string problemBlock(const TextureTally& tally, const TextureProblem& problem);

// The summary line; meshesNotRead counts the meshes that failed to load.
std::string textureSummaryLine(const TextureCounts& counts, std::size_t meshesRead, std::size_t meshesNotRead);

// The summary line of --fix-case (message_texts.h), without its line end.
std::string fixSummaryLine(const ReplaceCounts& counts, std::size_t ambiguousReferences, bool dryRun);

// The CSV header line, after a UTF-8 byte-order mark when bom is set;
// nothing for the other formats.
std::string problemRowsHeader(TextureFormat format, bool bom);

// Appends the rows of problem's references in walk order, names byte for
// byte (listing_encoding.h), CSV lines ending in CR LF, JSON lines in LF;
// found_as is the first file found for a case mismatch, empty otherwise.
void appendProblemRows(std::string& out, const TextureTally& tally, const TextureProblem& problem,
                       TextureFormat format);

}  // namespace morv
