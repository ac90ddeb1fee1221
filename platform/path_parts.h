// Splitting a path into its folder and its last component, with the
// separators of the system.
#pragma once

#include <string>

namespace morv {

// The folder part of path with its trailing separator ("" for a bare name).
std::string directoryOf(const std::string& path);

// The last component of path.
std::string baseNameOf(const std::string& path);

}  // namespace morv
