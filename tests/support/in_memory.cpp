/*
 * Copies bytes into a file buffer, growing its block only when needed, and hands such a buffer to
 * the mesh parser as if it had been read from a file.
 */
#include "tests/support/in_memory.h"

#include "common/mesh_messages.h"

#include <cstring>
#include <new>

#include "platform/byte_source.h"
#include "platform/platform.h"

namespace morv::testing {

void fillBuffer(FileBuffer& buffer, const void* bytes, std::size_t length) {
    if (length > buffer.capacity) {
        // The new block is held apart until it is known to exist, so a failed allocation leaves
        // the buffer as it was. Its deleter carries the length the block was allocated with.
        std::unique_ptr<std::uint8_t[], FileBlockRelease> block(platform::allocateFileBlock(length),
                                                                FileBlockRelease{length});
        if (!block) throw std::bad_alloc();
        buffer.data = std::move(block);
        buffer.capacity = length;
    }
    // An empty input may come with null pointers, which memcpy must not be given even for zero
    // bytes.
    if (length != 0) std::memcpy(buffer.data.get(), bytes, length);
    buffer.size = length;
}

bool parseBytes(MeshFile& mesh, MeshKind kind, const void* bytes, std::size_t length) {
    FileBuffer buffer;
    fillBuffer(buffer, bytes, length);
    return reported(mesh, mesh.parse(kind, std::move(buffer)));
}

}  // namespace morv::testing
