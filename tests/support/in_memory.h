// Product objects filled from bytes a test or fuzzer already holds, where
// the tool itself only ever reads files.
#pragma once

#include <cstddef>

#include "mesh/mesh_file.h"
#include "platform/file_buffer.h"

namespace morv::testing {

// Replaces buffer's contents with a copy of the bytes, reusing its block
// when it is large enough (as a read into it does). Throws std::bad_alloc
// when no memory is to be had.
void fillBuffer(FileBuffer& buffer, const void* bytes, std::size_t length);

// MeshFile::load for a copy of the bytes, as a mesh of kind: the same
// results and messages (printed as the commands print them), apart from the
// file open failure.
bool parseBytes(MeshFile& mesh, MeshKind kind, const void* bytes, std::size_t length);

}  // namespace morv::testing
