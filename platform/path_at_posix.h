// A path of any length, reached through folder descriptors: the system takes
// a path of PATH_MAX bytes at the most, so a longer one's folder is opened a
// piece at a time, each piece relative to the folder before it, and the file
// is then named in its own folder (openat, fstatat and the other *at calls).
// A shorter path is given to the system whole, as it is.
#pragma once

#include <string>

#include "platform/files.h"

namespace morv::platform {

class PathAt {
public:
    explicit PathAt(const std::string& path);

    // False when a folder of a long path could not be opened; errno then tells why.
    bool reached() const { return reached_; }
    // The folder to name name() in: AT_FDCWD, or the open folder of a long path.
    int folder() const;
    const char* name() const { return name_.c_str(); }

private:
    NativeFile held_;  // the open folder of a long path, closed when this goes
    std::string name_;
    bool reached_ = true;
};

}  // namespace morv::platform
