#include "materialtext/background_writer.h"

#include "platform/platform.h"

namespace morv {

BackgroundWriter::BackgroundWriter(std::FILE* stream, std::size_t chunkSize) : stream_(stream), chunkSize_(chunkSize) {
    // Reserved now, so the thread never allocates (and cannot fail) when it
    // queues or frees a chunk.
    queued_.reserve(maxQueued + 1);
    free_.reserve(maxQueued + 2);
    thread_ = std::jthread([this](std::stop_token stop) { writeQueued(stop); });
}

BackgroundWriter::~BackgroundWriter() {
    thread_.request_stop();  // wakes the thread, which writes what is queued first
    thread_.join();
}

std::unique_ptr<char[]> BackgroundWriter::handOver(std::unique_ptr<char[]> chunk, std::size_t used) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < maxQueued; });
    queued_.push_back(Chunk{std::move(chunk), used});
    changed_.notify_all();
    if (!free_.empty()) {
        std::unique_ptr<char[]> empty = std::move(free_.back());
        free_.pop_back();
        return empty;
    }
    lock.unlock();
    return std::make_unique_for_overwrite<char[]>(chunkSize_);
}

void BackgroundWriter::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
}

std::optional<std::uint32_t> BackgroundWriter::failure() {
    const std::scoped_lock lock(mutex_);
    return failure_;
}

void BackgroundWriter::writeQueued(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [this] { return !queued_.empty(); });
        if (queued_.empty()) return;  // asked to stop, and everything is written
        Chunk chunk = std::move(queued_.front());
        queued_.erase(queued_.begin());
        writing_ = true;
        changed_.notify_all();
        lock.unlock();
        std::optional<std::uint32_t> failed;
        if (!platform::writeStream(stream_, chunk.bytes.get(), chunk.used) || !platform::flushStream(stream_)) {
            failed = platform::lastSystemError();
        } else {
            // Started on its way to the device now, beside the making of the
            // next chunk, rather than all at once before the rename.
            platform::startWritingLast(stream_, chunk.used);
        }
        lock.lock();
        if (failed && !failure_) failure_ = failed;
        writing_ = false;
        free_.push_back(std::move(chunk.bytes));
        changed_.notify_all();
    }
}

}  // namespace morv
