#include "safewrite/interrupt.h"

#include <atomic>
#include <cstring>

#include "platform/platform.h"

namespace morv::interrupt {
namespace {

// Enough for one temporary per thread of the largest batch, and then some.
constexpr int slotCount = 4096;

struct Tracked {
    std::intptr_t folder;
    char* name;
};

std::atomic<Tracked*> slots[slotCount];
std::atomic<int> received{0};
std::atomic<bool> finishWork{false};

void removeTracked() {
    for (std::atomic<Tracked*>& slot : slots)
        if (const Tracked* tracked = slot.load()) platform::removeFileNow(tracked->folder, tracked->name);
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

int track(const platform::Folder& folder, const std::string& name) {
    const std::string native = platform::nativeName(folder, name);
    auto* tracked = new Tracked{folder.handle.get(), new char[native.size() + 1]};
    std::memcpy(tracked->name, native.c_str(), native.size() + 1);
    for (int i = 0; i < slotCount; ++i) {
        Tracked* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, tracked)) return i;
    }
    delete[] tracked->name;
    delete tracked;
    return -1;
}

HeldBack::HeldBack() { platform::holdInterrupts(platform::Hold::Begin); }

HeldBack::~HeldBack() { platform::holdInterrupts(platform::Hold::End); }

void untrack(int slot) {
    if (slot < 0 || slot >= slotCount) return;
    if (Tracked* tracked = slots[slot].exchange(nullptr)) {
        delete[] tracked->name;
        delete tracked;
    }
}

bool requested() { return received.load() != 0; }

void endIfRequested() {
    const int signal = received.load();
    if (signal == 0) return;
    removeTrackedAndEnd(signal);
}

}  // namespace morv::interrupt
