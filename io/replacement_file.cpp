/*
 * Carries a file replacement through begin, the caller's writes to the stream, finish and publish,
 * with commit joining the last two. An empty temporary_ after a successful begin marks a target
 * written directly, which finish does not sync and publish does not rename. finished_ lets publish
 * run only after a successful finish. Failures go through fail, which records the reason and has
 * discard undo the rest, so the object can begin again.
 */
#include "io/replacement_file.h"

#include "io/interrupt.h"
#include "io/platform.h"
#include "io/temporary_file.h"

namespace morv {

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    // Closed before the removal, since Windows does not delete a file that the runtime still holds
    // open. After a publish temporary_ is empty, so the new target is not touched.
    stream_.reset();
    finished_ = false;
    if (!temporary_.empty()) platform::removeFile(temporary_);
    temporary_.clear();
    interrupt::untrack(interruptSlot_);  // only once the file is gone
    interruptSlot_ = -1;
}

// Keeps the first reason: the clean-up that follows a failure must not hide it.
int ReplacementFile::fail(IoStep step, std::uint32_t systemCode) {
    failure_ = {step, systemCode};
    discard();
    return -1;
}

int ReplacementFile::begin(const char* targetPath, Mode mode, SpecialTarget special) {
    discard();
    failure_ = {};
    if (*targetPath == '\0') return fail(IoStep::EmptyPath);  // an empty path names no file
    if (!platform::finalTarget(targetPath, target_)) return fail(IoStep::Link, platform::lastSystemError());
    const bool text = mode == Mode::Text;
    switch (platform::probeTarget(target_)) {
    case platform::TargetState::NotWritable:
        return fail(IoStep::NotWritable, platform::lastSystemError());
    case platform::TargetState::NotRegular:
        if (special == SpecialTarget::Refuse) return fail(IoStep::NotRegular);
        // Opening with "w" and leaving temporary_ empty means no interrupt slot is needed: there
        // is nothing to remove.
        stream_.reset(std::fopen(target_.c_str(), text ? "w" : "wb"));
        return stream_ ? 0 : fail(IoStep::Open, platform::lastSystemError());
    case platform::TargetState::Missing:
    case platform::TargetState::Writable:
        break;
    }
    const interrupt::HeldBack held;  // an interrupt now must find the new temporary tracked
    stream_.reset(createTemporaryBeside(target_, text, temporary_));
    if (!stream_) return fail(IoStep::Create, platform::lastSystemError());
    interruptSlot_ = interrupt::track(temporary_);
    return 0;
}

int ReplacementFile::commit(Durability durability) {
    if (finish(durability) != 0) return -1;
    return publish(durability);
}

int ReplacementFile::finish(Durability durability) {
    finished_ = false;
    // Reached when begin failed or finish is called twice; the system code is then 0.
    if (!stream_) return fail(IoStep::Write);
    // Taken out of the handle so that fclose is called by hand and its result can be checked.
    std::FILE* stream = stream_.release();
    // The reason of an earlier failed write is still the system's last one,
    // as nothing has failed since.
    IoFailure first;
    if (std::ferror(stream) != 0) first = {IoStep::Write, platform::lastSystemError()};
    if (std::fflush(stream) != 0 && first.step == IoStep::None) first = {IoStep::Write, platform::lastSystemError()};
    // The sync comes after the flush because it covers only bytes that have left the stream's
    // buffer.
    if (first.step == IoStep::None && durability == Durability::Synced && !temporary_.empty() &&
        platform::syncToDisk(stream) != 0)
        first = {IoStep::Sync, platform::lastSystemError()};
    // Closed even after an earlier failure, which keeps its place as the reported reason.
    if (std::fclose(stream) != 0 && first.step == IoStep::None) first = {IoStep::Write, platform::lastSystemError()};
    if (first.step != IoStep::None) return fail(first.step, first.systemCode);
    finished_ = true;
    return 0;
}

int ReplacementFile::publish(Durability durability) {
    if (!finished_) return fail(IoStep::Write);
    finished_ = false;
    if (temporary_.empty()) return 0;  // a special target written directly
    if (platform::replaceFile(temporary_, target_) != 0) return fail(IoStep::Replace, platform::lastSystemError());
    // The temporary's name is gone after the rename, so it is forgotten and untracked; until then
    // an interrupt could still remove it.
    temporary_.clear();
    interrupt::untrack(interruptSlot_);
    interruptSlot_ = -1;
    if (durability == Durability::Synced) platform::syncDirectoryOf(target_);
    return 0;
}

}  // namespace morv
