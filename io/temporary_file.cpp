/*
 * Creates the file that a replacement is written to, trying fresh names in the target's own folder
 * until one is free. Staying in that folder lets the later rename work without a copy.
 */
#include "io/temporary_file.h"

#include <atomic>

#include "io/path_parts.h"
#include "io/platform.h"

namespace morv {
namespace {

// A name for the next temporary: hidden, beside the target, unique per
// process and attempt; exclusive creation settles any remaining clash.
std::string temporaryName(const std::string& target, unsigned attempt) {
    // Shared by all threads, hence atomic. For "a.txt" in process 42 the first name is
    // ".a.txt.morv-42-0-0.tmp", and a retry ends in "-1-1.tmp".
    static std::atomic<unsigned> counter{0};
    std::string name = directoryOf(target);
    name.append(".").append(baseNameOf(target)).append(".morv-").append(std::to_string(platform::processId()));
    name.append("-").append(std::to_string(counter++)).append("-").append(std::to_string(attempt)).append(".tmp");
    return name;
}

}  // namespace

std::FILE* createTemporaryBeside(const std::string& target, bool textMode, std::string& tempPath) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        std::FILE* stream = nullptr;
        switch (platform::createNewFile(name, textMode, stream)) {
        case platform::CreateResult::NameTaken:
            continue;
        // Another name would not cure this, so only a taken name is retried.
        case platform::CreateResult::Failed:
            return nullptr;
        case platform::CreateResult::Created:
            platform::copyAccessOf(target, stream);
            tempPath = name;
            return stream;
        }
    }
    return nullptr;
}

}  // namespace morv
