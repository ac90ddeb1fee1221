/*
 * Turns entries in memory into a zip archive by way of Python: the data of each entry goes to a
 * scratch file, a manifest lists the entries in order, and a script is run on that manifest.
 * Entries can also be gathered from a folder on disk. A separate probe tells whether python3 can
 * be run with its zipfile module.
 */
#include "tests/support/zip_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_files.h"

namespace morv::testing {

bool canMakeZips() {
#if defined(_WIN32)
    return false;
#else
    return std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0;
#endif
}

void makeZip(const std::string& path, const std::vector<ZipEntry>& entries, bool zip64) {
    // Must outlive the command, since the manifest names files inside it.
    TempDir scratch;
    std::string manifest;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string data = scratch.file("data" + std::to_string(i));
        writeBytes(data, entries[i].data);
        manifest += entries[i].method + "\t" + entries[i].name + "\t" + data + "\n";
    }
    const std::string manifestPath = scratch.file("manifest");
    writeText(manifestPath, manifest);
    const std::string command = "python3 '" MORV_SOURCE_DIR "/tests/support/make_zip.py' '" + manifestPath + "' '" +
                                path + "'" + (zip64 ? " zip64" : "");
    // A failure returns from makeZip only; the calling test runs on unless it checks.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<ZipEntry> entriesOfFolder(const std::string& folder, const std::string& method) {
    std::vector<ZipEntry> entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        entries.push_back(
            {std::filesystem::relative(item.path(), folder).generic_string(), readBytes(item.path().string()), method});
    }
    // Directory iteration order is unspecified, so sorting keeps the archive's entry order
    // repeatable.
    std::sort(entries.begin(), entries.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace morv::testing
