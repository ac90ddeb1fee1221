#include "platform/file_calls.h"

#include <atomic>
#include <csignal>
#include <new>
#include <utility>

namespace morv::platform {

namespace {

// The armed countdown. Read by every call in every thread (and from a
// signal handler, by removeFileNow): atomics only, set before the threads
// that it counts start.
std::atomic<std::size_t> strikeAt{0};
std::atomic<std::size_t> strikeTimes{1};
std::atomic<std::size_t> counted{0};
std::atomic<FileCallSet> countedCalls{everyFileCall};
std::atomic<FaultAction> strikeAction{FaultAction::Fail};
std::atomic<std::uint32_t> strikeCode{0};
std::atomic<int> strikeSignal{0};
std::atomic<void (*)(FileCall)> watcher{nullptr};
std::atomic<FileCall> struck{FileCall::count};

// What becomes of one call under the countdown.
enum class Strike { None, Fail, RunOutAfter };

// Fail when this call is to fail, RunOutAfter when memory is to run out
// once it is made; ends the process or raises the signal itself for the
// other actions.
Strike strikes(FileCall call) {
    if (void (*watch)(FileCall) = watcher.load(std::memory_order_relaxed)) watch(call);
    const std::size_t at = strikeAt.load(std::memory_order_relaxed);
    if (at == 0) return Strike::None;
    if ((countedCalls.load(std::memory_order_relaxed) & (FileCallSet{1} << static_cast<int>(call))) == 0)
        return Strike::None;
    const std::size_t number = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (number < at || number - at >= strikeTimes.load(std::memory_order_relaxed)) return Strike::None;
    struck.store(call, std::memory_order_relaxed);
    switch (strikeAction.load(std::memory_order_relaxed)) {
    case FaultAction::Kill: endAtOnce();
    case FaultAction::Interrupt: std::raise(strikeSignal.load(std::memory_order_relaxed)); return Strike::None;
    case FaultAction::OutOfMemory: return Strike::RunOutAfter;
    case FaultAction::Fail: break;
    }
    const std::uint32_t code = strikeCode.load(std::memory_order_relaxed);
    setLastSystemError(code != 0 ? code : ioErrorCode());
    return Strike::Fail;
}

// The streams whose write, read or flush the countdown failed, until they
// are closed: what the stream's error indicator is to the system's own
// failures (the C library gives no way to set it). Few at once.
constexpr std::size_t mostFailedStreams = 64;
std::atomic<std::FILE*> failedStreams[mostFailedStreams];
std::atomic<std::size_t> failedStreamCount{0};  // marked ever, an upper bound: 0 keeps the look-up away

bool failStream(std::FILE* stream) {
    for (std::atomic<std::FILE*>& slot : failedStreams) {
        std::FILE* empty = nullptr;
        if (slot.load() == stream || slot.compare_exchange_strong(empty, stream)) {
            failedStreamCount.fetch_add(1);
            break;
        }
    }
    return false;
}

// A failed sync of a batch's files fails each of them.
void failEach(std::vector<FileToSync>& files) {
    for (FileToSync& file : files) {
        file.synced = false;
        file.systemCode = lastSystemError();
    }
}

constexpr const char* callNames[] = {
#define MORV_CALL_TEXT(result, name, parameters, arguments, failure) #name,
    MORV_FILE_CALLS(MORV_CALL_TEXT)
#undef MORV_CALL_TEXT
};

}  // namespace

const FileCalls& systemFileCalls() {
    static const FileCalls calls{
#define MORV_SYSTEM_ENTRY(result, name, parameters, arguments, failure) &os::name,
        MORV_FILE_CALLS(MORV_SYSTEM_ENTRY)
#undef MORV_SYSTEM_ENTRY
    };
    return calls;
}

FileCalls& fileCalls() {
    static FileCalls calls = systemFileCalls();
    return calls;
}

namespace {

thread_local bool limitSeen = false;

// Notes a failure on the open-files limit by the call it is made around:
// the system's code is cleared before the call, so that only the call's
// own failure is seen, and put back when the call left it alone.
class LimitWatch {
public:
    LimitWatch() : before_(lastSystemError()) { setLastSystemError(0); }
    LimitWatch(const LimitWatch&) = delete;
    LimitWatch& operator=(const LimitWatch&) = delete;
    ~LimitWatch() {
        const std::uint32_t code = lastSystemError();
        if (isOpenFileLimit(code)) limitSeen = true;
        if (code == 0) setLastSystemError(before_);
    }

private:
    std::uint32_t before_;
};

}  // namespace

bool openFileLimitSeen() { return limitSeen; }

void clearOpenFileLimitSeen() { limitSeen = false; }

// Each call of platform.h that touches a file: counted, then made.
#define MORV_SEAM_STEP(result, name, parameters, arguments, failure)                                     \
    result name parameters {                                                                             \
        const LimitWatch watch;                                                                          \
        switch (strikes(FileCall::name)) {                                                               \
        case Strike::None: break;                                                                        \
        case Strike::Fail: return failure;                                                               \
        case Strike::RunOutAfter: static_cast<void>(fileCalls().name arguments); throw std::bad_alloc(); \
        }                                                                                                \
        return fileCalls().name arguments;                                                               \
    }
MORV_FILE_CALLS(MORV_SEAM_STEP)
#undef MORV_SEAM_STEP

bool streamFailed(std::FILE* stream) {
    if (std::ferror(stream) != 0) return true;
    if (failedStreamCount.load() == 0) return false;
    for (const std::atomic<std::FILE*>& slot : failedStreams)
        if (slot.load() == stream) return true;
    return false;
}

void forgetStreamFailure(std::FILE* stream) {
    if (failedStreamCount.load() == 0) return;
    for (std::atomic<std::FILE*>& slot : failedStreams) {
        std::FILE* held = stream;
        slot.compare_exchange_strong(held, nullptr);
    }
}

void NativeFile::reset() {
    if (handle_ != none) closeNative(handle_);
    handle_ = none;
}

const char* nameOf(FileCall call) {
    const auto index = static_cast<std::size_t>(call);
    return index < std::size(callNames) ? callNames[index] : "";
}

void armCountdown(const Countdown& countdown) {
    strikeAt.store(0, std::memory_order_relaxed);
    struck.store(FileCall::count, std::memory_order_relaxed);
    counted.store(0, std::memory_order_relaxed);
    countedCalls.store(countdown.calls, std::memory_order_relaxed);
    strikeAction.store(countdown.action, std::memory_order_relaxed);
    strikeCode.store(countdown.code, std::memory_order_relaxed);
    strikeSignal.store(countdown.signal, std::memory_order_relaxed);
    strikeTimes.store(countdown.times, std::memory_order_relaxed);
    strikeAt.store(countdown.at, std::memory_order_seq_cst);
}

FileCall struckCall() { return struck.load(std::memory_order_relaxed); }

std::size_t callsCounted() { return counted.load(std::memory_order_relaxed); }

void watchFileCalls(void (*watch)(FileCall call)) { watcher.store(watch, std::memory_order_seq_cst); }

}  // namespace morv::platform
