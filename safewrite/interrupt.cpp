#include "safewrite/interrupt.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace morv::interrupt {
namespace {

constexpr int slotCount = trackedSlots;

struct Tracked {
    std::intptr_t folder;
    char* name;
};

// The slots are fixed, a word each: 0 when free, a Tracked filled in whole
// before it is stored, or that address with claimedBit once the handler
// took it. A handler that runs meanwhile (on another thread, on Windows)
// claims a slot before it reads it, and a Tracked is freed only by the one
// that empties its slot unclaimed: never while the handler may read it.
constexpr std::uintptr_t claimedBit = 1;  // a Tracked is aligned: its address's low bit is free

std::atomic<std::uintptr_t> slots[slotCount];
std::atomic<int> received{0};
std::atomic<bool> finishWork{false};
thread_local int holdDepth = 0;  // HeldBack objects alive on this thread

// Claims every tracked slot for good: the process ends after this.
void removeTracked() {
    for (std::atomic<std::uintptr_t>& slot : slots) {
        std::uintptr_t held = slot.load();
        if (held == 0 || (held & claimedBit) != 0 || !slot.compare_exchange_strong(held, held | claimedBit)) continue;
        const auto* tracked = reinterpret_cast<const Tracked*>(held);
        platform::removeFileNow(tracked->folder, tracked->name);
    }
}

[[noreturn]] void removeTrackedAndEnd(int signal) {
    removeTracked();
    platform::endBySignal(signal);
}

// Runs as the signal handler (POSIX) or the console control handler
// (Windows): only async-signal-safe calls from here on.
void onInterrupt(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (finishWork.load()) return;
    removeTrackedAndEnd(received.load());
}

}  // namespace

void install(Response response) {
    finishWork.store(response == Response::FinishWork);
    platform::installInterruptHandler(&onInterrupt);
}

std::optional<int> track(const platform::Folder& folder, const std::string& name) {
    const std::string native = platform::nativeName(folder, name);
    auto* tracked = new Tracked{folder.handle.get(), new char[native.size() + 1]};
    std::memcpy(tracked->name, native.c_str(), native.size() + 1);
    const auto address = reinterpret_cast<std::uintptr_t>(tracked);
    for (int i = 0; i < slotCount; ++i) {
        std::uintptr_t empty = 0;
        if (slots[i].compare_exchange_strong(empty, address)) return i;
    }
    delete[] tracked->name;
    delete tracked;
    return std::nullopt;
}

// Counted: only the outermost hold of a thread holds and lets go.
HeldBack::HeldBack() {
    if (holdDepth++ == 0) platform::holdInterrupts(platform::Hold::Begin);
}

HeldBack::~HeldBack() {
    if (--holdDepth == 0) platform::holdInterrupts(platform::Hold::End);
}

void untrack(std::optional<int> slot) {
    if (!slot) return;
    std::atomic<std::uintptr_t>& tracking = slots[*slot];
    std::uintptr_t held = tracking.load();
    // A slot the handler has claimed is left to it: the process is ending.
    if (held == 0 || (held & claimedBit) != 0 || !tracking.compare_exchange_strong(held, 0)) return;
    auto* tracked = reinterpret_cast<Tracked*>(held);
    delete[] tracked->name;
    delete tracked;
}

bool requested() { return received.load() != 0; }

void endIfRequested() {
    const int signal = received.load();
    if (signal == 0) return;
    removeTrackedAndEnd(signal);
}

}  // namespace morv::interrupt
