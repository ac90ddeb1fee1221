#include "io/replacement_file.h"

#include "io/interrupt.h"
#include "io/platform.h"
#include "io/temporary_file.h"

namespace morv {

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    stream_.reset();
    finished_ = false;
    if (!temporary_.empty()) platform::removeFile(temporary_);
    temporary_.clear();
    interrupt::untrack(interruptSlot_);  // only once the file is gone
    interruptSlot_ = -1;
}

int ReplacementFile::begin(const char* targetPath, Mode mode, SpecialTarget special) {
    discard();
    if (*targetPath == '\0') return -1;  // an empty path names no file
    if (!platform::finalTarget(targetPath, target_)) return -1;
    const bool text = mode == Mode::Text;
    switch (platform::probeTarget(target_)) {
    case platform::TargetState::NotWritable:
        return -1;
    case platform::TargetState::NotRegular:
        if (special == SpecialTarget::Refuse) return -1;
        stream_.reset(std::fopen(target_.c_str(), text ? "w" : "wb"));
        return stream_ ? 0 : -1;
    case platform::TargetState::Missing:
    case platform::TargetState::Writable:
        break;
    }
    const interrupt::HeldBack held;  // an interrupt now must find the new temporary tracked
    stream_.reset(createTemporaryBeside(target_, text, temporary_));
    if (!stream_) return -1;
    interruptSlot_ = interrupt::track(temporary_);
    return 0;
}

int ReplacementFile::commit(Durability durability) {
    if (finish(durability) != 0) return -1;
    return publish(durability);
}

int ReplacementFile::finish(Durability durability) {
    finished_ = false;
    if (!stream_) return -1;
    std::FILE* stream = stream_.release();
    bool ok = std::ferror(stream) == 0;
    ok = std::fflush(stream) == 0 && ok;
    if (ok && durability == Durability::Synced && !temporary_.empty()) ok = platform::syncToDisk(stream) == 0;
    ok = std::fclose(stream) == 0 && ok;
    if (!ok) {
        discard();
        return -1;
    }
    finished_ = true;
    return 0;
}

int ReplacementFile::publish(Durability durability) {
    if (!finished_) return -1;
    finished_ = false;
    if (temporary_.empty()) return 0;  // a special target written directly
    if (platform::replaceFile(temporary_, target_) != 0) {
        discard();
        return -1;
    }
    temporary_.clear();
    interrupt::untrack(interruptSlot_);
    interruptSlot_ = -1;
    if (durability == Durability::Synced) platform::syncDirectoryOf(target_);
    return 0;
}

}  // namespace morv
