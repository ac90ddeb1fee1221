// A member of a zip archive given on the command line, as a step of a walk.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "archive/zip_directory.h"

namespace morv {

// The directory of an archive given, shared by the steps of its walk.
struct OpenedArchive {
    std::string path;  // as given
    zip::Directory directory;
};

// One member of an archive as a step of a walk; archive is null for a file.
struct ArchiveMemberRef {
    std::shared_ptr<const OpenedArchive> archive;
    std::size_t index = 0;
};

}  // namespace morv
