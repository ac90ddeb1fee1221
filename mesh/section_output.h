// A material section written out as it is made, in pieces of 1 MiB, so
// that it is never held whole; a longer name goes out by itself. The one
// serialisation of a material section's fields in the product: the merges
// put each field as the walk over the mesh's section (mesh/material_walk.h)
// reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "mesh/material_walk.h"
#include "mesh/mesh_layout.h"
#include "model/mesh_kind.h"
#include "platform/io_failure.h"
#include "platform/platform.h"

namespace morv {

class SectionOutput {
public:
    // Writes to stream; with none, nothing is written (a check alone).
    explicit SectionOutput(std::FILE* stream) : stream_(stream), piece_(stream ? new std::uint8_t[piece] : nullptr) {}

    // Writes what is left. False once any write failed.
    bool finish() {
        flush();
        return written_;
    }
    // Why the first failed write failed.
    const IoFailure& failure() const { return failure_; }
    // Nothing more is written: the section is not to be finished.
    void stop() { written_ = false; }
    // Bytes of the section put so far, written or not.
    std::uint64_t length() const { return length_; }

    void putWord(std::uint32_t word) {
        std::uint8_t bytes[layout::wordSize];
        layout::encodeWord(word, bytes);
        put(bytes, sizeof bytes);
    }
    void putName(std::string_view name) {
        putWord(static_cast<std::uint32_t>(name.size()));
        put(name.data(), name.size());
    }
    // A block's type, stored only by the kinds that have one.
    void putType(MeshKind kind, std::int32_t type) {
        if (layout::hasMaterialType(kind)) putWord(static_cast<std::uint32_t>(type));
    }
    // A block's trailer words, and its extra ones where the walk found them.
    void putTrailer(const walk::Words& words, const walk::Words* extra) {
        for (const std::uint32_t word : words) putWord(word);
        if (extra != nullptr)
            for (const std::uint32_t word : *extra) putWord(word);
    }

private:
    static constexpr std::size_t piece = std::size_t{1} << 20;

    void put(const void* bytes, std::size_t length) {
        length_ += length;
        if (length == 0 || !written_ || stream_ == nullptr) return;  // an empty name's view may have no data at all
        if (length > piece - used_) {
            flush();
            if (length > piece) {
                write(bytes, length);
                return;
            }
        }
        std::memcpy(piece_.get() + used_, bytes, length);
        used_ += length;
    }
    void flush() {
        write(piece_.get(), used_);
        used_ = 0;
    }
    void write(const void* bytes, std::size_t length) {
        if (!written_ || length == 0 || stream_ == nullptr) return;
        if (platform::writeStream(stream_, bytes, length)) {
            startWritingEvery(length);
            return;
        }
        written_ = false;
        // Taken at once: the walk's reads that follow may set the system's last error.
        failure_ = IoFailure{IoStep::Write, platform::lastSystemError()};
    }

    // A large section is started on its way to the disk as it goes, so
    // that the device writes while the rest is merged and a sync that
    // follows finds little left.
    void startWritingEvery(std::size_t length) {
        unstarted_ += length;
        if (unstarted_ < startEvery) return;
        platform::startWriting(stream_);
        unstarted_ = 0;
    }
    static constexpr std::size_t startEvery = std::size_t{16} << 20;

    std::FILE* stream_;
    std::unique_ptr<std::uint8_t[]> piece_;
    std::size_t used_ = 0;
    std::size_t unstarted_ = 0;  // bytes written since writing out was last started
    std::uint64_t length_ = 0;
    bool written_ = true;
    IoFailure failure_;
};

}  // namespace morv
