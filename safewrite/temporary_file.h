// The temporaries that a replacement writes beside its target.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace morv {

enum class TemporaryRole {
    NewContents,  // the file's new bytes, before they take its place
    OldContents,  // a copy of its old bytes while it is rewritten in place
};

// Creates a new, empty, hidden file in folder, named for the target
// targetName there, its role, this process and a counter: for example
// ".crate.staticMesh.morv-new-4242-0.tmp". The target's part of the name is
// cut short where needed so that the whole fits the folder's name limit.
// Returns the file open for reading and writing, and its name; not open when
// no temporary can be created there (name is then left as it was). The name
// is in name before the file is made: should an exception leave here once
// the file is there, name is what to remove it by.
platform::NativeFile createTemporaryBeside(const platform::Folder& folder, const std::string& targetName,
                                           TemporaryRole role, platform::NewFileAccess access, std::string& name);

// The detail line of a temporary that could not be removed after a failure
// or an abandoned write: the user may delete it.
std::string temporaryLeft(std::string_view temporaryPath);

}  // namespace morv
