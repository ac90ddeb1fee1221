// What reading a zip archive, or one of its members, came to, with the
// where and what of a problem for its detail line (zipProblemText).
#pragma once

#include <cstdint>
#include <string>

namespace morv::zip {

enum class ZipResult {
    Read,           // the directory, or the member's bytes asked for, were read
    Damaged,        // a record, offset, size or count the archive cannot hold, or compressed data that is broken
    Encrypted,      // the member is encrypted: passed over
    UnknownMethod,  // the member is compressed by a method other than stored or deflate: passed over
    TooLarge,    // a zip bomb: a declared size no deflate stream of that length can give, or more bytes than declared
    Unreadable,  // the archive's bytes could not be read (the system's reason is the archive source's)
};

struct ZipProblem {
    ZipResult result = ZipResult::Read;
    const char* what = "";      // the record or field, for Damaged and TooLarge
    std::uint64_t offset = 0;   // where in the archive it is (or, for a member's data, where in the member)
    std::uint64_t value = 0;    // the method for UnknownMethod; the size found, for sizes
    std::uint64_t allowed = 0;  // the bound it broke, for sizes
};

// The detail line for a problem other than Read: "damaged archive: central
// directory entry at offset 120 reaches past the directory's end", "member
// is encrypted", "compressed by method 14 (only stored and deflate are
// read)", ...
std::string zipProblemText(const ZipProblem& problem);

}  // namespace morv::zip
