/*
 * Cuts a path just after its last separator, so that folder and base name joined give the path
 * back.
 */
#include "platform/path_parts.h"

#include "platform/platform.h"

namespace morv {
namespace {

std::size_t lastSeparator(const std::string& path) {
    // i stays one above the index tested, so the unsigned count ends at 0 without wrapping.
    for (std::size_t i = path.size(); i > 0; --i)
        if (platform::isPathSeparator(path[i - 1])) return i - 1;
    return std::string::npos;
}

}  // namespace

std::string directoryOf(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);  // "/" stays "/"
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "" the first test fails, and path[1] is not read.
bool namesStandardStream(const char* path) { return path[0] == '-' && path[1] == '\0'; }

}  // namespace morv
