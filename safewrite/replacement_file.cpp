#include "safewrite/replacement_file.h"

#include <cassert>

#include "messages/console.h"
#include "platform/path_parts.h"
#include "safewrite/in_place_rewrite.h"
#include "safewrite/interrupt.h"
#include "safewrite/temporary_file.h"

namespace morv {
namespace {

// The detail line of a rewrite in place that failed and could not put the
// old bytes back either.
std::string oldBytesKept(std::string_view copyPath) {
    return std::string("could not be rewritten, nor its old contents put back; they are kept in ").append(copyPath);
}

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

std::FILE* ReplacementFile::stream() const {
    assert(state_ == State::Writing && "stream() before begin or after finish");
    return stream_.get();
}

void ReplacementFile::discard() {
    state_ = State::Idle;
    stream_.reset();
    replaced_.reset();
    if (!temporary_.empty() && !platform::removeInFolder(folder_, temporaryFile_, temporary_))
        detailMessage(target_, temporaryLeft(temporaryPath()));
    temporaryFile_.reset();
    temporary_.clear();
    interrupt::untrack(interruptSlot_);  // only once the file is gone
    interruptSlot_.reset();
}

// Keeps the first reason: the clean-up that follows a failure must not hide it.
bool ReplacementFile::fail(IoStep step, std::uint32_t systemCode) {
    failure_ = {step, systemCode};
    discard();
    return false;
}

bool ReplacementFile::lockTarget(const char* targetPath) {
    failure_ = {};
    std::string target;
    if (!platform::finalTarget(targetPath, target)) return true;  // a link loop names no file: the read tells
    if (lock_.take(target) == WriterLock::Result::Busy) return fail(IoStep::Locked, WriterLock::waitInMilliseconds());
    return true;
}

bool ReplacementFile::begin(const char* targetPath, Mode mode) {
    discard();
    failure_ = {};
    renameOnly_ = false;
    if (*targetPath == '\0') return fail(IoStep::EmptyPath);  // an empty path names no file
    if (!platform::finalTarget(targetPath, target_)) return fail(IoStep::Link, platform::lastSystemError());
    const bool text = mode == Mode::Text;
    switch (platform::probeTarget(target_)) {
    case platform::TargetState::NotWritable: return fail(IoStep::NotWritable, platform::lastSystemError());
    case platform::TargetState::NotRegular: return fail(IoStep::NotRegular);
    case platform::TargetState::Missing: targetExists_ = false; break;
    case platform::TargetState::Writable:
        targetExists_ = true;
        if (!lock_.held() && lock_.take(target_) == WriterLock::Result::Busy)
            return fail(IoStep::Locked, WriterLock::waitInMilliseconds());
        break;
    }
    targetName_ = baseNameOf(target_);
    if (!platform::openFolder(directoryOf(target_), folder_)) return fail(IoStep::Create, platform::lastSystemError());
    // An existing file's new bytes are the owner's alone until they take its identity.
    const platform::NewFileAccess access =
        targetExists_ ? platform::NewFileAccess::Private : platform::NewFileAccess::Default;
    const interrupt::HeldBack held;  // an interrupt now must find the new temporary tracked
    platform::NativeFile file =
        createTemporaryBeside(folder_, targetName_, TemporaryRole::NewContents, access, temporary_);
    if (!file.isOpen()) return fail(IoStep::Create, platform::lastSystemError());
    interruptSlot_ = interrupt::track(folder_, temporary_);
    // The tool's own handle on its temporary, from here until the rename.
    if (!platform::keepHandleOf(file, temporaryFile_)) {
        const std::uint32_t code = platform::lastSystemError();
        temporaryFile_ = std::move(file);  // removed through the handle it has
        return fail(IoStep::Create, code);
    }
    stream_.reset(platform::streamOver(std::move(file), text));
    if (!stream_) return fail(IoStep::Create, platform::lastSystemError());
    state_ = State::Writing;
    return true;
}

bool ReplacementFile::commit(Durability durability) {
    if (!finish(durability)) return false;
    return publish(durability);
}

bool ReplacementFile::finish(Durability durability) {
    assert(state_ == State::Writing && "finish before begin, or twice");
    if (state_ != State::Writing) return fail(IoStep::Write);
    std::FILE* stream = stream_.release();
    // The reason of an earlier failed write is still the system's last one,
    // as nothing has failed since.
    IoFailure first;
    if (platform::streamFailed(stream)) first = {IoStep::Write, platform::lastSystemError()};
    if (!platform::flushStream(stream) && first.step == IoStep::None)
        first = {IoStep::Write, platform::lastSystemError()};
    if (first.step == IoStep::None) {
        route_ = Route::Rename;
        if (targetExists_) {
            replaced_ = platform::openInFolder(folder_, targetName_, platform::Access::Read);
            if (!replaced_.isOpen() || !platform::takeIdentityOf(replaced_, stream)) route_ = Route::InPlace;
            if (route_ == Route::InPlace || !platform::holdReplacedFileThroughRename()) replaced_.reset();
        } else if (!platform::takeIdentityOf(platform::NativeFile(), stream)) {
            first = {IoStep::Write, platform::lastSystemError()};  // it would stay hidden
        }
        if (durability == Durability::Synced) {
            if (first.step == IoStep::None && !platform::syncToDisk(stream))
                first = {IoStep::Sync, platform::lastSystemError()};
        } else if (durability == Durability::Unsynced && targetExists_ && route_ == Route::Rename) {
            platform::startWriting(stream);
        }
    }
    if (!platform::closeStream(stream) && first.step == IoStep::None)
        first = {IoStep::Write, platform::lastSystemError()};
    if (first.step != IoStep::None) return fail(first.step, first.systemCode);
    state_ = State::Finished;
    return true;
}

bool ReplacementFile::publish(Durability durability) {
    assert(state_ == State::Finished && "publish before finish, or twice");
    if (state_ != State::Finished) return fail(IoStep::Write);
    if (route_ == Route::InPlace) return publishInPlace();
    if (!platform::holdReplacedFileThroughRename()) lock_.release();
    {
        // An interrupt must not come between the rename and the untracking: it
        // would remove the file that now has the target's name.
        const interrupt::HeldBack held;
        const platform::RenameResult renamed =
            platform::renameInFolder(folder_, temporaryFile_, temporary_, targetName_);
        if (renamed == platform::RenameResult::Done) {
            temporaryFile_.reset();
            temporary_.clear();
            interrupt::untrack(interruptSlot_);
            interruptSlot_.reset();
        } else if (renamed == platform::RenameResult::Failed || !targetExists_ || renameOnly_) {
            return fail(IoStep::Replace, platform::lastSystemError());
        }
    }
    if (!temporary_.empty()) return publishInPlace();  // the rename was refused
    if (durability == Durability::Synced) platform::syncFolder(folder_);
    state_ = State::Published;
    return true;
}

// Always synced: a sync of many files together (a batch's) comes before the
// publish, so it cannot cover the old bytes' copy nor the target written over.
bool ReplacementFile::publishInPlace() {
    std::string backup;
    IoFailure failure;
    const InPlaceResult result = rewriteInPlace(folder_, targetName_, temporary_, Durability::Synced, backup, failure);
    if (result == InPlaceResult::Rewritten) {
        discard();
        state_ = State::Published;
        return true;
    }
    if (result == InPlaceResult::OldBytesKept) detailMessage(target_, oldBytesKept(folder_.path + backup));
    return fail(failure.step, failure.systemCode);
}

}  // namespace morv
