// Splitting a path into its folder and its last component, with the
// separators of the system; and the path that names a standard stream.
#pragma once

#include <string>

namespace morv {

// The folder part of path with its trailing separator ("" for a bare name).
std::string directoryOf(const std::string& path);

// The last component of path.
std::string baseNameOf(const std::string& path);

// True when path is "-", which the commands take for standard input or
// standard output (a file really named "-" is reached as "./-").
bool namesStandardStream(const char* path);

}  // namespace morv
