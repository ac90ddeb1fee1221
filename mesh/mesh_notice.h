// What a read of a mesh found to tell, in the order it was found: warnings
// that do not stop the read, and the failure that does. The format prints
// nothing; the commands print each (common/mesh_messages.h).
#pragma once

#include <cstdint>

#include "mesh/byte_cursor.h"
#include "model/mesh_kind.h"
#include "platform/io_failure.h"

namespace morv {

struct MeshNotice {
    enum class Kind {
        UnexpectedVersion,     // value: the version, not 4, 6, 10 or 11; the read goes on
        UnsupportedPrimitive,  // value: the primitive type, at offset; the read goes on
        UnsupportedKind,       // a level in a kind the tool does not read (kind)
        Unreadable,            // the file could not be opened or read whole (why)
        CursorFailed,          // a field past the end, or bytes that could not be read (cursor)
        ReadFailed,            // after CursorFailed: the system's reason of a read that failed (why)
    };
    Kind kind = Kind::UnexpectedVersion;
    std::uint32_t value = 0;
    std::uint64_t offset = 0;
    MeshKind meshKind = MeshKind::Unknown;
    IoFailure why;
    CursorFailure cursor;
    // CursorFailed: whether the place of a field past the end is worth a
    // detail line (not on a walk again over a mesh that changed since it loaded).
    bool placed = true;
};

}  // namespace morv
