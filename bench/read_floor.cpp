// The design floor for reading a mesh: what the loader must do anyway. Opens
// the file, finds its length, and reads it whole with one fread into a fresh
// block of exactly that length.
#include <cstdio>

#include "whole_read.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morv_read_floor FILE\n");
        return 2;
    }
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t bytes = 0;
    if (!readWhole(argv[1], data, bytes)) return 1;
    // Uses the bytes so that the read cannot be dropped.
    return data[bytes - 1] == 0 && data[0] == 1 ? 3 : 0;
}
