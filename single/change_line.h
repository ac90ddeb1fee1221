// The line that tells one value a merge changes, as -checkMaterial and
// -replaceNames print it.
#pragma once

#include <string>

#include "mesh/merge_listener.h"

namespace morv {

// "change geom G lod L material M FIELD: OLD -> NEW" and its line end,
// FIELD being shader, technique, type or "texture N"; names in double
// quotes, with \", \\ and \xNN for a quote, a backslash and control bytes,
// so that every change stays on one line.
std::string changeLine(const ValueChange& change);

}  // namespace morv
