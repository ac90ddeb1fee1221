// Writes a text's chunks to a file from a thread of its own, so that the
// system's copy of one chunk, and the start of its way to the device, overlap
// the making of the next: for a large text they cost about as much as the
// making.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace morv {

class BackgroundWriter {
public:
    // Writes to stream, which only this writer's thread touches until the
    // writer has gone. chunkSize: the size of each buffer handed over.
    BackgroundWriter(std::FILE* stream, std::size_t chunkSize);
    ~BackgroundWriter();  // writes every chunk handed over, then ends its thread
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues the first used bytes of chunk (a buffer of chunkSize bytes) and
    // returns an empty buffer of chunkSize bytes to fill next. Waits while
    // two chunks are queued. Throws std::bad_alloc when no memory is to be
    // had for a new buffer.
    std::unique_ptr<char[]> handOver(std::unique_ptr<char[]> chunk, std::size_t used);

    // Waits until every chunk handed over is written; the stream is then the
    // caller's until the next handOver.
    void drain();

    // After drain: the system's code for the first write of the thread's
    // that failed, or nothing. The stream's error state tells it too.
    std::optional<std::uint32_t> failure();

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
    };
    static constexpr std::size_t maxQueued = 2;

    void writeQueued(std::stop_token stop);

    std::FILE* stream_;
    std::size_t chunkSize_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<Chunk> queued_;                  // oldest first
    std::vector<std::unique_ptr<char[]>> free_;  // written, to be filled again
    bool writing_ = false;                       // the thread holds a chunk outside the queue
    std::optional<std::uint32_t> failure_;
    std::jthread thread_;  // last: started once the rest is set up
};

}  // namespace morv
