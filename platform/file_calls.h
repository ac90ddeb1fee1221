// The platform calls of the safe-write code (ReplacementFile, the in-place
// rewrite, the temporaries), reached through one table so that a test can
// make any one of them fail, in process, on every system: a fault that the
// file system cannot be made to give (a rename refused half way, a failed
// ACL copy under Wine) is injected here. The table starts out holding the
// platform's own functions (platform.h documents each).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace morv::platform {

struct FileCalls {
    bool (*openFolder)(const std::string& path, Folder& folder);
    CreateResult (*createInFolder)(const Folder& folder, const std::string& name, NewFileAccess access,
                                   NativeFile& file);
    bool (*keepHandleOf)(const NativeFile& file, NativeFile& kept);
    std::FILE* (*streamOver)(NativeFile&& file, bool textMode);
    NativeFile (*openInFolder)(const Folder& folder, const std::string& name, Access access);
    bool (*takeIdentityOf)(const NativeFile& target, std::FILE* temporary);
    bool (*syncToDisk)(std::FILE* stream);
    std::optional<std::size_t> (*readSome)(const NativeFile& file, void* buffer, std::size_t size);
    bool (*writeAll)(const NativeFile& file, const void* bytes, std::size_t size);
    bool (*seekToStart)(const NativeFile& file);
    bool (*setLength)(const NativeFile& file, std::uint64_t length);
    bool (*syncFile)(const NativeFile& file);
    RenameResult (*renameInFolder)(const Folder& folder, const NativeFile& file, const std::string& fromName,
                                   const std::string& to);
    bool (*removeInFolder)(const Folder& folder, NativeFile& file, const std::string& name);
};

// The table in use. Tests change its entries (and put them back); nothing
// else does.
FileCalls& fileCalls();

// The platform's own functions, as the table starts.
const FileCalls& systemFileCalls();

}  // namespace morv::platform
