// The reports as one self-contained HTML page (--format html): the page's
// style and script inline, its data a JSON document inside a
// <script type="application/json"> element, so that no name can become
// markup or script; the script draws the page from that data and never
// reads the network or another file.
#pragma once

#include <string>
#include <string_view>

namespace morv {

enum class ReportPage {
    Materials,  // -listMaterials: data [[mesh, [[[[shader, technique, type, [texture...]]...]...]...]]...]
    Textures,   // -checkTextures: data {"summary": {...}, "meshes": [...], "problems": [...]}
};

// The page up to its data: the document head, the page's frame and the
// opening tag of the data element.
std::string reportPageStart(ReportPage page);

// The rest of the page after its data: the data element's end tag, the
// script and the document's end.
std::string reportPageEnd(ReportPage page);

// Appends bytes as a JSON string by listing_encoding.h's lossless rule, with
// '<', '>' and '&' written as \u003c, \u003e and \u0026, so that nothing a
// name holds can end the data element.
void appendPageJsonString(std::string& out, std::string_view bytes);

}  // namespace morv
