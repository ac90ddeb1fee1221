#include "platform/path_at_posix.h"

#include <cerrno>
#include <climits>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace morv::platform {
namespace {

// A folder opened only to name what is in it: no read access needed, as a
// path's own look-up needs none.
#if defined(O_PATH)
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int folderFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The longest piece the system takes in one call, its final NUL apart.
constexpr std::size_t longestPiece = PATH_MAX - 1;

}  // namespace

PathAt::PathAt(const std::string& path) {
    const std::size_t last = path.find_last_of('/');
    // A path the system takes whole, or one name past the limit (the system's own refusal).
    if (path.size() <= longestPiece || last == std::string::npos) {
        name_ = path;
        return;
    }
    // The folder part, opened in pieces that end at a separator; the first
    // piece of an absolute path starts at the root.
    const std::string_view whole(path);
    const std::string_view part = whole.substr(0, last == 0 ? 1 : last);
    name_ = last + 1 < path.size() ? std::string(whole.substr(last + 1)) : std::string(1, '.');
    std::size_t at = 0;
    while (at < part.size()) {
        std::size_t end = part.size();
        if (end - at > longestPiece) {
            end = part.rfind('/', at + longestPiece);
            if (end == std::string_view::npos || end < at) {
                errno = ENAMETOOLONG;  // a single name longer than any piece
                reached_ = false;
                return;
            }
            if (end == at) end = at + 1;  // the root itself
        }
        const std::string piece(part.substr(at, end - at));
        const int opened = openat(folder(), piece.c_str(), folderFlags);
        if (opened < 0) {
            reached_ = false;
            return;
        }
        held_ = NativeFile(opened);
        at = end;
        while (at < part.size() && part[at] == '/') ++at;
    }
}

int PathAt::folder() const { return held_.isOpen() ? static_cast<int>(held_.get()) : AT_FDCWD; }

}  // namespace morv::platform
