// Reading one mesh of a report command into what a walk sink makes of it,
// with a failure, memory running out included, failing that mesh alone.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "common/mesh_messages.h"
#include "common/mesh_read_lock.h"
#include "mesh/mesh_file.h"
#include "messages/console.h"

namespace morv {

// Loads meshPath under the readers' lock, checking it whole, then walks its section into a Sink
// made of args, which puts what it makes into made. True when both
// succeeded; otherwise false after their messages, or after the
// out-of-memory message when memory ran out, with made emptied (first,
// when memory ran out, so that the message finds room).
template <typename Sink, typename Made, typename... Args>
bool readMeshInto(const std::string& meshPath, Made& made, Args&&... args) {
    WriterLock reading;  // no rewrite in place beside the read
    if (!lockMeshForReading(meshPath.c_str(), reading)) {
        made = {};
        return false;
    }
    try {
        MeshFile mesh;
        if (reported(mesh, mesh.load(meshPath.c_str(), MeshFile::Materials::CheckOnly))) {
            Sink sink(std::forward<Args>(args)...);
            if (reported(mesh, mesh.walkMaterials(sink))) return true;
        }
    } catch (const std::bad_alloc&) {
        made = {};
        outOfMemoryMessage(meshPath);
        return false;
    }
    made = {};
    return false;
}

}  // namespace morv
