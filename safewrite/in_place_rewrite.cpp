#include "safewrite/in_place_rewrite.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "messages/console.h"
#include "safewrite/interrupt.h"
#include "safewrite/temporary_file.h"

namespace morv {
namespace {

// The copies go through a bounded buffer: a mesh is never held whole.
constexpr std::size_t copyBlock = std::size_t{1} << 20;

// Copies every byte of from, from its start, over to from its start, then
// sets to's length to the bytes copied.
bool copyContents(const platform::NativeFile& from, const platform::NativeFile& to, std::uint8_t* buffer) {
    if (!platform::seekToStart(from) || !platform::seekToStart(to)) return false;
    std::uint64_t length = 0;
    for (;;) {
        const std::optional<std::size_t> got = platform::readSome(from, buffer, copyBlock);
        if (!got) return false;
        if (*got == 0) break;
        if (!platform::writeAll(to, buffer, *got)) return false;
        length += *got;
    }
    return platform::setLength(to, length);
}

bool syncedIf(Durability durability, const platform::NativeFile& file) {
    return durability != Durability::Synced || platform::syncFile(file);
}

// A temporary that goes, with its interrupt slot, unless kept.
class TrackedTemporary {
public:
    explicit TrackedTemporary(const platform::Folder& folder) : folder_(folder) {}
    TrackedTemporary(const TrackedTemporary&) = delete;
    TrackedTemporary& operator=(const TrackedTemporary&) = delete;
    ~TrackedTemporary() {
        if (!name.empty() && !kept_ && !platform::removeInFolder(folder_, file, name))
            detailMessage(folder_.path + target_, temporaryLeft(folder_.path + name));
        file.reset();
        interrupt::untrack(slot_);
    }
    bool create(const std::string& targetName) {
        target_ = targetName;
        file = createTemporaryBeside(folder_, targetName, TemporaryRole::OldContents, platform::NewFileAccess::Private,
                                     name);
        if (file.isOpen()) slot_ = interrupt::track(folder_, name);
        return file.isOpen();
    }
    // Leaves the file where it is, no longer removed on an interrupt either
    // (one held back until the target is whole again, too).
    void keep() {
        kept_ = true;
        interrupt::untrack(slot_);
        slot_.reset();
    }

    platform::NativeFile file;
    std::string name;

private:
    const platform::Folder& folder_;
    std::string target_;
    std::optional<int> slot_;  // as tracked for removal on an interrupt
    bool kept_ = false;
};

}  // namespace

InPlaceResult rewriteInPlace(const platform::Folder& folder, const std::string& targetName,
                             const std::string& freshName, Durability durability, std::string& backupName,
                             IoFailure& failure) {
    // The system's reason is taken at once, before any clean-up can change it.
    const auto failed = [&failure](IoStep step) {
        failure = {step, platform::lastSystemError()};
        return InPlaceResult::Unchanged;
    };
    const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[copyBlock]);
    if (!buffer) return failed(IoStep::Memory);
    const platform::NativeFile target = platform::openInFolder(folder, targetName, platform::Access::ReadWrite);
    if (!target.isOpen()) return failed(IoStep::Open);
    const platform::NativeFile fresh = platform::openInFolder(folder, freshName, platform::Access::Read);
    if (!fresh.isOpen()) return failed(IoStep::Open);

    TrackedTemporary backup(folder);
    {
        const interrupt::HeldBack held;  // an interrupt now must find the copy tracked
        if (!backup.create(targetName)) return failed(IoStep::Create);
    }
    if (!copyContents(target, backup.file, buffer.get())) return failed(IoStep::Write);
    if (!syncedIf(durability, backup.file)) return failed(IoStep::Sync);

    const interrupt::HeldBack held;  // from here until the target is whole again
    if (!copyContents(fresh, target, buffer.get())) {
        failed(IoStep::Write);
    } else if (!syncedIf(durability, target)) {
        failed(IoStep::Sync);
    } else {
        return InPlaceResult::Rewritten;
    }
    // The old bytes go back durably whatever was asked: the target was torn.
    if (copyContents(backup.file, target, buffer.get()) && platform::syncFile(target)) return InPlaceResult::Unchanged;
    backup.keep();
    backupName = backup.name;
    return InPlaceResult::OldBytesKept;
}

}  // namespace morv
