/*
 * Takes the readers' lock on a mesh; a Busy result alone stops the caller, after telling the time
 * waited.
 */
#include "common/mesh_read_lock.h"

#include "messages/console.h"
#include "messages/detail_texts.h"

namespace morv {

bool lockMeshForReading(const char* meshPath, WriterLock& lock) {
    if (lock.takeForReading(meshPath) != WriterLock::Result::Busy) return true;
    detailMessage(meshPath, detail::ioFailure({IoStep::Locked, WriterLock::waitInMilliseconds()}));
    return false;
}

}  // namespace morv
