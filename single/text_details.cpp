/*
 * Joins what a text reader knows, the lines where its parts begin, with what a merge finds in the
 * mesh, to give messages that point into the text. countDetails() supplies the merge's listener,
 * which hands each difference to reportCount(). feedUnder() and textPassesRules() apply the chosen
 * rules to the merge and to the reader's suspect lines.
 */
#include "single/text_details.h"

#include "common/command_details.h"
#include "messages/console.h"
#include "messages/printable_name.h"
#include "model/ascii.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

namespace morv {
namespace {

// The file name of a path written on either system.
std::string_view fileNameOf(std::string_view path) {
    // Both separators count on either system, since the header may come from the other one:
    // "C:\m\a.staticMesh" and "m/a.staticMesh" both give "a.staticMesh".
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

void reportCount(std::string_view textPath, const TextOrigin& origin, TextRules rules, const CountDifference& d) {
    const MaterialPlace& p = d.place;
    switch (d.kind) {
    case CountKind::GeomNodes:
        // The first node the mesh lacks, if the text has more.
        detailMessage(textPath, detail::geomCountDiffers(origin.geomLine(d.inMesh), d.inText, d.inMesh));
        break;
    case CountKind::Levels:
        detailMessage(textPath, detail::levelCountDiffers(origin.geomLine(p.geom), p.geom, d.inText, d.inMesh));
        break;
    case CountKind::Materials:
        detailMessage(textPath, detail::materialCountDiffers(origin.levelLine(p.geom, p.level), p.geom, p.level,
                                                             d.inText, d.inMesh));
        break;
    case CountKind::Textures:
        // A textLine of 0 means the difference has no line of its own, so the line where the
        // material begins is given instead.
        detailMessage(textPath, detail::textureCountDiffers(
                                    d.textLine != 0 ? d.textLine : origin.materialLine(p.geom, p.level, p.material),
                                    p.geom, p.level, p.material, d.inText, d.inMesh, rules));
        break;
    }
}

}  // namespace

bool readTextOf(const char* materialPath, MaterialText& text, TextOrigin& origin, TextRules rules) {
    if (namesStandardStream(materialPath))
        return readMaterialText(platform::binaryStandardInput(), materialPath, text, origin, rules);
    return readMaterialText(materialPath, text, origin, rules);
}

MergeListener countDetails(std::string_view textPath, const TextOrigin& origin, TextRules rules) {
    MergeListener listener;
    listener.countDiffers = [textPath, &origin, rules](const CountDifference& d) {
        reportCount(textPath, origin, rules, d);
    };
    return listener;
}

MaterialFeed feedUnder(const MaterialFeed& feed, TextRules rules) {
    MaterialFeed ruled = feed;
    // Set in both directions: a true already in the caller's feed is cleared under lenient rules,
    // in this copy alone.
    ruled.textureCountsMustMatch = rules == TextRules::Strict;
    return ruled;
}

bool textPassesRules(const TextOrigin& origin, TextRules rules) {
    if (rules == TextRules::Lenient || origin.suspectLines == 0) return true;
    streamMessage(text::unableToReadMaterialText);
    return false;
}

void noteTextOfAnotherMesh(std::string_view textPath, const TextOrigin& origin, std::string_view meshPath) {
    // A headerLine of 0 stands for a text without the header, which leaves no name to compare.
    if (origin.headerLine == 0) return;
    // The header holds the path as the export printed it.
    if (equalsIgnoringAsciiCase(fileNameOf(origin.headerMeshPath), fileNameOf(printableName(meshPath)))) return;
    detailMessage(textPath, detail::exportedFromAnotherMesh(origin.headerLine, origin.headerMeshPath, meshPath));
}

}  // namespace morv
