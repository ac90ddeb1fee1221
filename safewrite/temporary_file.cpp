#include "safewrite/temporary_file.h"

#include <atomic>

namespace morv {
namespace {

// The name's end, which holds everything that makes it unique; exclusive
// creation settles any remaining clash.
std::string uniqueSuffix(TemporaryRole role) {
    static std::atomic<unsigned> counter{0};
    std::string suffix = role == TemporaryRole::NewContents ? ".morv-new-" : ".morv-old-";
    suffix.append(std::to_string(platform::processId())).append("-").append(std::to_string(counter++));
    return suffix.append(".tmp");
}

// "." + as much of targetName as fits + suffix. The target's part is cut at
// the start of a UTF-8 sequence, never inside one.
std::string temporaryName(const std::string& targetName, const std::string& suffix, std::size_t limit) {
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    std::size_t cut = targetName.size() < room ? targetName.size() : room;
    if (cut < targetName.size())
        while (cut > 0 && (static_cast<unsigned char>(targetName[cut]) & 0xC0) == 0x80) --cut;
    std::string name;
    name.reserve(1 + cut + suffix.size());
    return name.append(".").append(targetName, 0, cut).append(suffix);
}

}  // namespace

platform::NativeFile createTemporaryBeside(const platform::Folder& folder, const std::string& targetName,
                                           TemporaryRole role, platform::NewFileAccess access, std::string& name) {
    const std::size_t limit = platform::nameLimit(folder);
    std::string before;
    before.swap(name);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryName(targetName, uniqueSuffix(role), limit);
        // The caller holds the name before the file is there (swaps allocate
        // nothing), so that no failed allocation can come between the two.
        name.swap(candidate);
        platform::NativeFile file;
        const platform::CreateResult created = platform::createInFolder(folder, name, access, file);
        if (created == platform::CreateResult::Created) return file;
        name.swap(candidate);
        if (created == platform::CreateResult::Failed) break;
    }
    name.swap(before);
    return platform::NativeFile();
}

std::string temporaryLeft(std::string_view temporaryPath) {
    return std::string("its temporary file could not be removed: ").append(temporaryPath);
}

}  // namespace morv
