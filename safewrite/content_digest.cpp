/*
 * Files are hashed block by block, and the digest is converted to and from the manifest's text.
 * digestOf() and copyWithDigest() share one loop and differ only in what they do with each block,
 * so a copy's digest describes the very bytes handed to the stream.
 */
#include "safewrite/content_digest.h"
#include "platform/files.h"

#include <charconv>
#include <memory>

// xxHash is used from its header alone, so that every build has it without a
// library to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace morv {
namespace {

// 1 << 17 is 131072 bytes, or 128 KiB.
constexpr std::size_t readBlock = std::size_t{1} << 17;

// One block per thread, reused for every file it reads.
std::uint8_t* threadBlock() {
    // The block's content lasts until the thread's next hashFile(), so a callback must not hash
    // another file.
    thread_local const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[readBlock]);
    return block.get();
}

// Feeds file's bytes to the hash, and each block to more (when given).
template <typename More>
bool hashFile(const platform::NativeFile& file, ContentDigest& digest, More more) {
    XXH3_state_t state;
    if (XXH3_128bits_reset(&state) != XXH_OK) return false;
    // The handle may have been read before; it is left at the end of the file.
    if (!platform::seekToStart(file)) return false;
    std::uint8_t* block = threadBlock();
    std::uint64_t size = 0;
    for (;;) {
        const std::optional<std::size_t> got = platform::readSome(file, block, readBlock);
        if (!got) return false;
        if (*got == 0) break;
        if (XXH3_128bits_update(&state, block, *got) != XXH_OK || !more(block, *got)) return false;
        size += *got;
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(&state);
    // Set only here, so a failure leaves the caller's digest unchanged.
    digest = {size, hash.high64, hash.low64};
    return true;
}

}  // namespace

std::string hexOf(const ContentDigest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(32, '0');
    // i counts hex digits from the lowest: a low half of 0x1f puts f at 31 and 1 at 30.
    for (int i = 0; i < 16; ++i) {
        hex[static_cast<std::size_t>(15 - i)] = digits[(digest.high >> (4 * i)) & 0xF];
        hex[static_cast<std::size_t>(31 - i)] = digits[(digest.low >> (4 * i)) & 0xF];
    }
    return hex;
}

std::optional<ContentDigest> digestFrom(std::string_view size, std::string_view hex) {
    ContentDigest digest;
    const auto whole = [](std::string_view text, std::uint64_t& value, int base) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
        // from_chars stops at the first foreign character without an error, so "12x" would pass as
        // 12 if end were not compared. A number too large for 64 bits shows in error.
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    // from_chars would take upper-case digits too; refusing them leaves one spelling per hash. The
    // fixed length also makes both substr calls below valid.
    if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    if (!whole(size, digest.size, 10) || !whole(hex.substr(0, 16), digest.high, 16) ||
        !whole(hex.substr(16), digest.low, 16))
        return std::nullopt;
    return digest;
}

bool digestOf(const platform::NativeFile& file, ContentDigest& digest) {
    return hashFile(file, digest, [](const std::uint8_t*, std::size_t) { return true; });
}

bool copyWithDigest(const platform::NativeFile& file, std::FILE* to, ContentDigest& digest) {
    // Bytes may still wait in the stream's buffer on return, so flushing is up to the caller.
    return hashFile(file, digest, [to](const std::uint8_t* bytes, std::size_t length) {
        return platform::writeStream(to, bytes, length);
    });
}

}  // namespace morv
