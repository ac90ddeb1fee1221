// The design floor for rewriting a mesh in place: the read of the reading
// floor, then one write of the whole buffer to a temporary file in the same
// directory, flush, fsync, close and rename over the original.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>

#include "whole_read.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morv_rewrite_floor FILE\n");
        return 2;
    }
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t bytes = 0;
    if (!readWhole(argv[1], data, bytes)) return 1;

    const std::string temporary = std::string(argv[1]) + ".floor.tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) return 1;
    bool ok = std::fwrite(data.get(), bytes, 1, out) == 1;
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
