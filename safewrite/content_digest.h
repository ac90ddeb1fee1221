// The size and XXH3-128 hash of a file's bytes, as a backup's manifest keeps
// them for the bytes it kept and the bytes written in their place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace morv {

struct ContentDigest {
    std::uint64_t size = 0;
    std::uint64_t high = 0;  // the hash's upper 64 bits
    std::uint64_t low = 0;
    bool operator==(const ContentDigest&) const = default;
};

// The hash as 32 lower-case hex digits, its upper half first (xxHash's
// canonical form).
std::string hexOf(const ContentDigest& digest);

// The digest of size (decimal) and hex as hexOf writes it; nothing when
// either is malformed.
std::optional<ContentDigest> digestFrom(std::string_view size, std::string_view hex);

// The digest of file's bytes from its start to its end. False when a read
// failed (the system's reason is then the last error).
bool digestOf(const platform::NativeFile& file, ContentDigest& digest);

// Copies file's bytes from its start to its end into to, taking their
// digest on the way. False when a read or a write failed.
bool copyWithDigest(const platform::NativeFile& file, std::FILE* to, ContentDigest& digest);

}  // namespace morv
