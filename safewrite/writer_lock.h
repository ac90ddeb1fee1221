// The writers' lock (platform/platform.h) on the file that a rewrite
// replaces: taken before the file is read, held until its new bytes are in
// place. A second writer of the same file, through any name, link or mount
// of it, waits and then reads the file anew.
#pragma once

#include <string>

#include "platform/platform.h"

namespace morv {

class WriterLock {
public:
    enum class Result {
        Locked,     // held until release() or until this object goes
        NotLocked,  // nothing to lock: no regular file at the path, or the file system keeps no locks
        Busy,       // another program held it for the whole wait, or an interrupt came in meanwhile
    };

    // Takes the lock on the file at path (links followed). While another
    // program holds it, waits up to writerLockWaitSeconds (platform/io_failure.h), looking again every few
    // milliseconds. Once it holds it, checks that path still names the
    // locked file (a writer that replaced the file by a rename held the lock
    // of the file replaced) and starts again on the file there now.
    Result take(const std::string& path);

    // The same in the lock's shared form (platform::tryLockForReading), for
    // a reader of the file: it waits for a writer as writers do, and a
    // writer waits for it.
    Result takeForReading(const std::string& path);

    void release() { file_.reset(); }
    bool held() const { return file_.isOpen(); }

private:
    Result take(const std::string& path, platform::LockAttempt (*attempt)(const platform::NativeFile&));

    platform::NativeFile file_;
};

}  // namespace morv
