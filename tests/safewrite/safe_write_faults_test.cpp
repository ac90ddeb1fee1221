// Every platform call of a safe write fails in turn, in process, on every
// system (under Wine too, where the file system cannot be made to fail a
// rename or an ACL copy): the first call, then the second, and so on until a
// run makes no call that the fault reaches. After each the target is whole
// (its old bytes, or its new ones when the write still succeeded by another
// route), a second name of it is in step, and no temporary is left, or the
// one that could not be removed is named on standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/file_calls.h"
#include "safewrite/replacement_file.h"
#include "tests/support/case_name.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using platform::FileCalls;

// The fault: which call fails (counting from 1; 0 for none), and what was called.
struct Fault {
    std::size_t failAt = 0;
    std::size_t calls = 0;
    std::string struck;  // the entry that failed, if any
    std::vector<std::string> called;

    bool strikes(const char* entry) {
        called.emplace_back(entry);
        if (++calls != failAt) return false;
        struck = entry;
        return true;
    }
};

Fault fault;

// What the system says for a failed call: the sharing violation of a file
// another program holds on Windows, an I/O error elsewhere.
void setSystemError() {
#if defined(_WIN32)
    SetLastError(ERROR_SHARING_VIOLATION);
#else
    errno = EIO;
#endif
}

template <typename R>
R failed() {
    if constexpr (std::is_same_v<R, bool>) {
        return false;
    } else if constexpr (std::is_same_v<R, platform::CreateResult>) {
        return platform::CreateResult::Failed;
    } else if constexpr (std::is_same_v<R, platform::RenameResult>) {
        return platform::RenameResult::Failed;
    } else if constexpr (std::is_same_v<R, platform::NativeFile>) {
        return platform::NativeFile();
    } else if constexpr (std::is_same_v<R, std::FILE*>) {
        return nullptr;
    } else {
        return R{};  // a result of no value (readSome's)
    }
}

template <auto Member, typename Signature>
struct Faulty;

// An entry that fails when the fault strikes it and is the system's call otherwise.
template <auto Member, typename R, typename... A>
struct Faulty<Member, R (*)(A...)> {
    static const char* name;
    static R call(A... args) {
        if (!fault.strikes(name)) return (platform::systemFileCalls().*Member)(std::forward<A>(args)...);
        setSystemError();
        return failed<R>();
    }
};
template <auto Member, typename R, typename... A>
const char* Faulty<Member, R (*)(A...)>::name = nullptr;

template <auto Member>
void wrap(FileCalls& calls, const char* name) {
    using Entry = Faulty<Member, std::remove_reference_t<decltype(calls.*Member)>>;
    Entry::name = name;
    calls.*Member = &Entry::call;
}

// A failed removal leaves the file where it is, and still closes the handle given.
bool failingRemove(const platform::Folder& folder, platform::NativeFile& file, const std::string& name) {
    if (!fault.strikes("removeInFolder")) return platform::systemFileCalls().removeInFolder(folder, file, name);
    file.reset();
    setSystemError();
    return false;
}

// Every entry of the table goes through the fault while one lives.
class FaultyCalls {
public:
    FaultyCalls() {
        FileCalls& calls = platform::fileCalls();
        wrap<&FileCalls::openFolder>(calls, "openFolder");
        wrap<&FileCalls::createInFolder>(calls, "createInFolder");
        wrap<&FileCalls::keepHandleOf>(calls, "keepHandleOf");
        wrap<&FileCalls::streamOver>(calls, "streamOver");
        wrap<&FileCalls::openInFolder>(calls, "openInFolder");
        wrap<&FileCalls::takeIdentityOf>(calls, "takeIdentityOf");
        wrap<&FileCalls::syncToDisk>(calls, "syncToDisk");
        wrap<&FileCalls::readSome>(calls, "readSome");
        wrap<&FileCalls::writeAll>(calls, "writeAll");
        wrap<&FileCalls::seekToStart>(calls, "seekToStart");
        wrap<&FileCalls::setLength>(calls, "setLength");
        wrap<&FileCalls::syncFile>(calls, "syncFile");
        wrap<&FileCalls::renameInFolder>(calls, "renameInFolder");
        calls.removeInFolder = &failingRemove;
    }
    ~FaultyCalls() { platform::fileCalls() = platform::systemFileCalls(); }
    FaultyCalls(const FaultyCalls&) = delete;
    FaultyCalls& operator=(const FaultyCalls&) = delete;
};

enum class Target {
    New,         // nothing there yet: the temporary is renamed to its name
    Existing,    // replaced by rename
    HardLinked,  // a second name: rewritten in place
};

struct FaultCase {
    const char* name;
    Target target;
    ReplacementFile::Mode mode;
};

class SafeWriteFaults : public ::testing::TestWithParam<FaultCase> {};

const std::string oldBytes = "old contents\n";
const std::string newBytes(20000, 'n');  // past a stream's buffer, and in several pieces of an in-place copy

struct Outcome {
    bool written = false;
    std::string errors;
};

Outcome writeWithFault(const std::string& target, ReplacementFile::Mode mode) {
    Outcome outcome;
    ::testing::internal::CaptureStderr();
    {
        const FaultyCalls faulty;
        ReplacementFile file;
        outcome.written = file.begin(target.c_str(), mode);
        if (outcome.written) {
            std::fwrite(newBytes.data(), 1, newBytes.size(), file.stream());
            outcome.written = file.commit(ReplacementFile::Durability::Synced);
        }
    }
    outcome.errors = ::testing::internal::GetCapturedStderr();
    return outcome;
}

TEST_P(SafeWriteFaults, LeaveTheTargetWholeAndNoTemporary) {
    const FaultCase& c = GetParam();
    std::set<std::string> struckAndFailed;
    std::size_t cleanRunCalls = 0;
    for (std::size_t failAt = 1; failAt < 200; ++failAt) {
        testing::TempDir dir;
        const std::string target = dir.file("t.staticMesh");
        const std::string second = dir.file("second");
        std::vector<std::string> names{"t.staticMesh"};
        if (c.target != Target::New) testing::writeText(target, oldBytes);
        if (c.target == Target::HardLinked) {
            fs::create_hard_link(target, second);
            names.insert(names.begin(), "second");
        }
        fault = Fault{};
        fault.failAt = failAt;
        const Outcome outcome = writeWithFault(target, c.mode);
        if (fault.struck.empty()) {  // the run made fewer calls: every one has failed once
            EXPECT_TRUE(outcome.written);
            EXPECT_EQ(testing::readText(target), newBytes);
            cleanRunCalls = fault.calls;
            break;
        }
        const std::string what = "call " + std::to_string(failAt) + " (" + fault.struck + ")";
        const bool exists = fs::exists(target);
        if (outcome.written) {
            EXPECT_EQ(testing::readText(target), newBytes) << what;
        } else if (c.target == Target::New) {
            EXPECT_FALSE(exists) << what;
            struckAndFailed.insert(fault.struck);
        } else {
            EXPECT_EQ(testing::readText(target), oldBytes) << what;
            struckAndFailed.insert(fault.struck);
        }
        if (c.target == Target::HardLinked) {
            EXPECT_EQ(testing::readText(second), testing::readText(target)) << what << ": the names split";
        }
        // A temporary that could not be removed is named, and only then left.
        for (const std::string& entry : dir.entries()) {
            if (entry == "t.staticMesh" || entry == "second") continue;
            EXPECT_EQ(fault.struck, "removeInFolder") << what << " left " << entry;
            EXPECT_NE(outcome.errors.find(entry), std::string::npos) << what << " left " << entry << " unnamed";
            fs::remove(dir.path() / entry);
        }
        std::vector<std::string> expected = names;
        if (c.target == Target::New && !fs::exists(target)) expected = {};
        EXPECT_EQ(dir.entries(), expected) << what;
    }
    ASSERT_GT(cleanRunCalls, 0u) << "the faults never ran out";
    // Every step whose failure cannot be worked around fails the write.
    for (const char* step : {"createInFolder", "streamOver", "syncToDisk"})
        EXPECT_EQ(struckAndFailed.count(step), 1u) << step;
    if (c.target == Target::HardLinked) {
        for (const char* step : {"writeAll", "setLength", "syncFile"})
            EXPECT_EQ(struckAndFailed.count(step), 1u) << step;
    } else {
        EXPECT_EQ(struckAndFailed.count("renameInFolder"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SafeWriteFaults,
                         ::testing::Values(FaultCase{"NewText", Target::New, ReplacementFile::Mode::Text},
                                           FaultCase{"ExistingMesh", Target::Existing, ReplacementFile::Mode::Binary},
                                           FaultCase{"HardLinkedMesh", Target::HardLinked,
                                                     ReplacementFile::Mode::Binary}),
                         testing::CaseName());

}  // namespace
}  // namespace morv
