#include "io/interrupt.h"

#include <atomic>
#include <cstring>

#include "io/platform.h"

namespace morv::interrupt {
namespace {

// Enough for one temporary per thread of the largest batch, and then some.
constexpr int slotCount = 1024;

std::atomic<char*> slots[slotCount];
std::atomic<int> received{0};
std::atomic<bool> finishWork{false};

void removeTracked() {
    for (std::atomic<char*>& slot : slots)
        if (const char* path = slot.load()) platform::removeFileNow(path);
}

// Runs as the signal handler (POSIX) or the console control handler
// (Windows): only async-signal-safe calls from here on.
void onInterrupt(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (finishWork.load()) return;
    removeTracked();
    platform::endBySignal(signal);
}

}  // namespace

void install(Response response) {
    finishWork.store(response == Response::FinishWork);
    platform::installInterruptHandler(&onInterrupt);
}

int track(const std::string& path) {
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    for (int i = 0; i < slotCount; ++i) {
        char* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, copy)) return i;
    }
    delete[] copy;
    return -1;
}

HeldBack::HeldBack() { platform::holdInterrupts(platform::Hold::Begin); }

HeldBack::~HeldBack() { platform::holdInterrupts(platform::Hold::End); }

void untrack(int slot) {
    if (slot < 0 || slot >= slotCount) return;
    delete[] slots[slot].exchange(nullptr);
}

bool requested() { return received.load() != 0; }

void endIfRequested() {
    const int signal = received.load();
    if (signal == 0) return;
    removeTracked();
    platform::endBySignal(signal);
}

}  // namespace morv::interrupt
