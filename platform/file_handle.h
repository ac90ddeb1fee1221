// Owns a C stream, so that no path can leave a file open.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/files.h"

namespace morv {

struct FileCloser {
    void operator()(std::FILE* stream) const { platform::closeStream(stream); }
};

using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace morv
