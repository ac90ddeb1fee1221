// The "-checkMaterial" command: what "-applyMaterial" would change, without
// writing anything.
#pragma once

#include "common/command_result.h"
#include "common/mesh_outcome.h"
#include "materialtext/text_rules.h"

namespace morv {

// Does everything applyMaterial does up to the write, with the same
// messages, and then lists on standard output each value the apply would
// change ("change geom G lod L material M FIELD: OLD -> NEW", FIELD being
// shader, technique, type or "texture N"; names in double quotes, with \",
// \\ and \xNN for a quote, a backslash and control bytes) and one summary
// line ("summary: N changes, nothing written"). No file is written or
// created.
// Done when the text fits the mesh, whether or not anything would change.
// Failed after "ERROR! unable to readMaterialText" (the text could not
// be read) or "ERROR! Unable to update mesh file!" (the mesh did not load or
// its structure differs from the text's). Under TextRules::Strict, as
// applyMaterial under them.
CommandResult checkMaterial(const char* meshPath, const char* materialPath, TextRules rules = TextRules::Lenient);

// The same check with the same messages, for batches that tell apart a text
// that would change the mesh (WouldChange) from one that would leave every
// byte of it (Unchanged); Failed where checkMaterial fails.
MeshOutcome checkMaterialOutcome(const char* meshPath, const char* materialPath, TextRules rules = TextRules::Lenient);

}  // namespace morv
