// What -checkTextures --fix-case rewrites: each spelling of a texture path
// that names a file only in another letter case becomes the file's own
// spelling, unless the file is there in several.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reports/texture_tally.h"

namespace morv {

struct CaseFixes {
    // Each spelling that is a case mismatch of one file, and what it becomes.
    std::unordered_map<std::string, std::string> names;
    // The references left alone: their file is on disk in several letter cases.
    std::size_t ambiguousReferences = 0;
};

// The fixes of the case mismatches that tally found.
CaseFixes caseFixesOf(const TextureTally& tally);

// belowRoot (the path of a file below its root, "/" between the parts) with
// the separator that reference uses between its parts ('/' when it has
// none; the first one it uses when it has both).
std::string fixedSpelling(std::string_view reference, std::string_view belowRoot);

}  // namespace morv
