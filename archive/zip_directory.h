// The central directory of a zip archive (ZIP64 included): the members'
// names, methods, sizes and where their data lies, read through the bounded
// cursor. Every offset, size and count is checked against the archive before
// anything is allocated for it or read from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/zip_problem.h"
#include "platform/byte_source.h"

namespace morv::zip {

struct Member {
    std::string name;  // the bytes stored (UTF-8 when flagged so; either way passed on as they are)
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;  // bytes once decompressed
    std::uint64_t localHeaderOffset = 0;

    // An entry for a folder (its name ends in a separator) rather than a file.
    bool isFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
    bool isEncrypted() const { return (flags & 1u) != 0; }
};

inline constexpr std::uint16_t storedMethod = 0;
inline constexpr std::uint16_t deflateMethod = 8;

struct Directory {
    std::vector<Member> members;        // in the directory's order
    std::uint64_t directoryOffset = 0;  // where the central directory starts: members' data lies before it
};

// Reads the directory of the archive whose bytes archive holds into
// directory. Read on success; Damaged (problem says what and where) when no
// end record is found, a record lies outside the archive or the directory,
// a count cannot fit in the directory, or the archive spans disks;
// Unreadable when archive's bytes could not be read. On a problem
// directory.members is empty. Throws std::bad_alloc when no memory is to be
// had.
ZipResult readDirectory(ByteSource& archive, Directory& directory, ZipProblem& problem);

}  // namespace morv::zip
