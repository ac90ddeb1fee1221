// Zip archives for tests, made by Python's zipfile (tests/support/make_zip.py).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morv::testing {

struct ZipEntry {
    std::string name;  // UTF-8; a name ending in "/" is a folder entry
    std::vector<std::uint8_t> data;
    std::string method = "deflated";  // "stored", "deflated" or "bzip2"
};

// True when python3 runs here (not on Windows, where the tests that need
// it are skipped and the Wine script makes its archives on the host).
bool canMakeZips();

// Writes the archive of entries, in their order, to path; with zip64 every
// size and offset that can be is in ZIP64 fields and the ZIP64 end records
// are written. Fails the calling test (an ADD_FAILURE) when Python fails.
void makeZip(const std::string& path, const std::vector<ZipEntry>& entries, bool zip64 = false);

// Every file below folder (folders skipped), as entries named by their paths
// below it with "/" between the parts, in name order, all by method.
std::vector<ZipEntry> entriesOfFolder(const std::string& folder, const std::string& method = "deflated");

}  // namespace morv::testing
