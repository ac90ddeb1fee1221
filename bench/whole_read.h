// The read both floors share: the file whole, with one fread into a fresh
// block of exactly its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/types.h>

inline bool readWhole(const char* path, std::unique_ptr<std::uint8_t[]>& data, std::size_t& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    bool ok = fseeko(file, 0, SEEK_END) == 0;
    const off_t length = ok ? ftello(file) : -1;
    ok = length > 0 && fseeko(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes = static_cast<std::size_t>(length);
        data.reset(new std::uint8_t[bytes]);
        ok = std::fread(data.get(), bytes, 1, file) == 1;
    }
    std::fclose(file);
    return ok;
}
