// The writers' lock (platform/platform.h) on the file that a rewrite
// replaces: taken before the file is read, held until its new bytes are in
// place. A second writer of the same file, through any name, link or mount
// of it, waits and then reads the file anew.
#pragma once

#include <chrono>
#include <cstdint>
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

    // How long a writer waits for another program's lock before it gives
    // up: 10 s, unless setWait changed it for this process.
    static constexpr std::chrono::milliseconds defaultWait{10000};
    static std::chrono::milliseconds wait();
    // Changes the wait of every lock taken from now on in this process (a
    // test's child that holds its own lock needs no 10 s to see it given up).
    static void setWait(std::chrono::milliseconds wait);
    // The wait as IoFailure carries it for IoStep::Locked.
    static std::uint32_t waitInMilliseconds();

    // Takes the lock on the file at path (links followed). While another
    // program holds it, waits up to wait(), looking again every few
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
