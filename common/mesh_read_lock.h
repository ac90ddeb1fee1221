// A command that reads a mesh holds the shared form of the writers' lock on
// it for as long as it reads (safewrite/writer_lock.h), so that it never
// reads a mesh that another run rewrites in place, through any link of it.
#pragma once

#include "safewrite/writer_lock.h"

namespace morv {

// Takes lock for reading meshPath. True when it is held, or when there is
// nothing to lock (no regular file there: the read then fails with its own
// messages; a file system without such locks). False after the detail for
// meshPath when another program wrote the file for the whole wait.
bool lockMeshForReading(const char* meshPath, WriterLock& lock);

}  // namespace morv
