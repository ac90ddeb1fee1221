// The temporary file that a replacement is written to before it takes the
// target's place.
#pragma once

#include <cstdio>
#include <string>

namespace morv {

// Creates a new, empty, hidden temporary file in the folder of target, with
// a name that no other file has, opened for writing in text or binary mode.
// When target exists its permission bits (and, where allowed, owner) are
// given to the temporary so the replaced file keeps them.
// Returns nullptr when no temporary can be created there; tempPath is then
// left as it was.
std::FILE* createTemporaryBeside(const std::string& target, bool textMode, std::string& tempPath);

}  // namespace morv
