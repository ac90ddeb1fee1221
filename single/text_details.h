// What the commands that read a material text share: reading it from a
// path or standard input, and details on standard error that need both the
// text and the mesh (counts that differ, with the line of the text where
// the node or level begins, and a text exported from another mesh file).
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "materialtext/material_text_reader.h"
#include "mesh/material_feed.h"
#include "mesh/merge_listener.h"
#include "messages/console.h"
#include "messages/message_texts.h"

namespace morv {

// A listener that reports each count that differs on standard error, as
// lines of the text at textPath whose parts begin where origin says, a
// texture count in the words of rules. Both must outlive it.
MergeListener countDetails(std::string_view textPath, const TextOrigin& origin, TextRules rules = TextRules::Lenient);

// Reads the material text of the command line: "-" is standard input (a
// file really named "-" is reached as "./-"), anything else a path.
// Results as readMaterialText.
bool readTextOf(const char* materialPath, MaterialText& text, TextOrigin& origin, TextRules rules = TextRules::Lenient);

// The feed of a merge under rules: under TextRules::Strict a texture count
// that differs from the mesh's refuses the text as a structure that differs
// does. feed's own callbacks are kept.
MaterialFeed feedUnder(const MaterialFeed& feed, TextRules rules);

// True when rules let the text be merged: always under TextRules::Lenient;
// under TextRules::Strict only when the reader found no suspect line, else
// false after "ERROR! unable to readMaterialText" (each line was told as
// it was read).
bool textPassesRules(const TextOrigin& origin, TextRules rules);

// Runs read, which reads the text of materialPath and returns false when
// it could not. True when it read the text; false after "ERROR! unable to
// readMaterialText" (after the out-of-memory message when memory ran out).
template <typename Read>
bool readTelling(const char* materialPath, Read read) {
    try {
        if (read()) return true;
    } catch (const std::bad_alloc&) {
        outOfMemoryMessage(materialPath);
    }
    streamMessage(text::unableToReadMaterialText);
    return false;
}

// Notes it when the text's "// FILE:" header names a mesh file of another
// name than meshPath (folders are not compared; letter case of 'A'-'Z' is
// ignored, as on Windows).
void noteTextOfAnotherMesh(std::string_view textPath, const TextOrigin& origin, std::string_view meshPath);

}  // namespace morv
