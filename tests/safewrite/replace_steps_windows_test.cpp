// The Windows steps of a replace, each made to fail through the table of
// platform/file_calls_windows.h while the rest is the real system (under
// Wine, whose file system cannot refuse an ACL or a stream, nor hold a file
// for a set number of attempts):
// - a step of what the temporary takes of the mesh it replaces fails, or
//   the mesh has what a new file cannot be given: the mesh is rewritten in
//   place instead, whole, with nothing left beside it and nothing said;
// - another program holds the file at an open, the creation of the
//   temporary, the rename or the removal of the temporary: each is tried
//   again for about 2 s; a hold that ends in that time is waited out, a
//   longer one fails the command with the usual lines and a detail that the
//   file is in use by another program, the mesh old, and a temporary that
//   could not be removed named.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_calls_windows.h"
#include "platform/platform.h"
#include "single/apply_material.h"
#include "single/get_material.h"
#include "tests/support/case_name.h"
#include "tests/support/crate_edit.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

using platform::WindowsFileCalls;
using testing::TempDir;
using testing::wide;

const WindowsFileCalls& systemCalls() { return platform::systemWindowsFileCalls(); }

// What the replaced entries of the table did: how often they were called,
// and when each struck.
struct Strikes {
    int failFirst = -1;  // how many calls fail before the system's call is made; -1: all of them
    DWORD error = ERROR_SHARING_VIOLATION;
    std::wstring nameEnd;   // openFile: only opens of paths that end so are struck
    DWORD disposition = 0;  // openFile: only opens with this disposition
    DWORD rights = 0;       // openFile: only opens asking for just these rights (0: any)
    std::vector<ULONGLONG> at;

    // Counts one call; true when it is to fail.
    bool strike() {
        if (failFirst >= 0 && static_cast<int>(at.size()) >= failFirst) return false;
        at.push_back(GetTickCount64());
        return true;
    }
};

Strikes strikes;

// The table as the system's again when a case ends, whatever it replaced.
class Faults {
public:
    Faults() { strikes = Strikes{}; }
    ~Faults() { platform::windowsFileCalls() = systemCalls(); }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
    WindowsFileCalls& calls() { return platform::windowsFileCalls(); }
};

// A step that fails on every call.
template <typename... A>
bool failedStep(A...) {
    strikes.strike();
    SetLastError(strikes.error);
    return false;
}

// The target as a file the system reports with one more attribute.
template <DWORD attribute>
bool reportedWith(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
    if (!systemCalls().fileInformation(file, information)) return false;
    if (strikes.strike()) information.dwFileAttributes |= attribute;
    return true;
}

HANDLE heldOpen(const std::wstring& path, DWORD rights, DWORD disposition, DWORD flags) {
    const bool chosen =
        disposition == strikes.disposition && (strikes.rights == 0 || rights == strikes.rights) &&
        path.size() >= strikes.nameEnd.size() &&
        path.compare(path.size() - strikes.nameEnd.size(), strikes.nameEnd.size(), strikes.nameEnd) == 0;
    if (!chosen || !strikes.strike()) return systemCalls().openFile(path, rights, disposition, flags);
    SetLastError(strikes.error);
    return INVALID_HANDLE_VALUE;
}

bool heldRename(HANDLE file, const std::wstring& target) {
    if (!strikes.strike()) return systemCalls().renameByHandle(file, target);
    SetLastError(strikes.error);
    return false;
}

// A scanner holds the temporary: its rename always fails so.
bool renameOfScannedFile(HANDLE, const std::wstring&) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

bool heldDelete(HANDLE file) {
    if (!strikes.strike()) return systemCalls().deleteByHandle(file);
    SetLastError(strikes.error);
    return false;
}

bool heldDeleteByName(const std::wstring& path) {
    if (!strikes.strike()) return systemCalls().deleteByName(path);
    SetLastError(strikes.error);
    return false;
}

struct Outcome {
    CommandResult result = CommandResult::Failed;
    std::string output;
    std::string errors;
};

// The crate example's mesh and a text that edits it, in a folder of their own.
struct Apply {
    TempDir dir;
    std::string mesh = dir.file("crate.staticMesh");
    std::string text = dir.file("crate.txt");

    // The text is the export of the edited mesh at the same path, so that
    // it names this mesh.
    Apply() {
        testing::writeBytes(mesh, testing::crateEdit().editedMesh);
        testing::writeBytes(text, testing::exportOf(mesh));
        testing::writeBytes(mesh, testing::crateEdit().mesh);
    }

    Outcome run() const {
        Outcome run;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run.result = applyMaterial(mesh.c_str(), text.c_str());
        run.errors = ::testing::internal::GetCapturedStderr();
        run.output = ::testing::internal::GetCapturedStdout();
        return run;
    }

    bool meshIsOld() const { return testing::readBytes(mesh) == testing::crateEdit().mesh; }
    bool meshIsNew() const { return testing::readBytes(mesh) == testing::crateEdit().editedMesh; }
    // What is beside the mesh and the text.
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const std::string& name : dir.entries())
            if (name != "crate.staticMesh" && name != "crate.txt") names.push_back(name);
        return names;
    }
};

std::string detail(const std::string& file, const std::string& what) { return "morvMaterials: " + file + ": " + what; }

std::string inUse() {
    return std::string("in use by another program: ") + platform::systemErrorText(ERROR_SHARING_VIOLATION);
}

// --- what the temporary takes of the mesh -----------------------------------

enum class Route { Rename, InPlace };

struct IdentityCase {
    const char* name;
    void (*breakStep)(WindowsFileCalls& calls);  // nullptr: nothing fails
    Route route;
};

class IdentityStep : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityStep, ThatFailsRewritesTheMeshInPlace) {
    const IdentityCase& c = GetParam();
    Apply apply;
    const std::string before = testing::fileIdOf(apply.mesh);
    ASSERT_FALSE(before.empty());
    Faults faults;
    if (c.breakStep != nullptr) c.breakStep(faults.calls());
    const Outcome run = apply.run();
    EXPECT_EQ(strikes.at.empty(), c.breakStep == nullptr) << "the step was never taken";
    EXPECT_EQ(run.result, CommandResult::Done);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(apply.meshIsNew());
    EXPECT_EQ(apply.left(), std::vector<std::string>{});
    if (c.route == Route::InPlace) {
        EXPECT_EQ(testing::fileIdOf(apply.mesh), before)
            << "replaced by a rename, which loses what the temporary did not take";
    } else {
        EXPECT_NE(testing::fileIdOf(apply.mesh), before) << "rewritten in place where the rename could keep everything";
    }
}

INSTANTIATE_TEST_SUITE_P(OneAtATime, IdentityStep,
                         ::testing::Values(IdentityCase{"NoneFails", nullptr, Route::Rename},
                                           IdentityCase{"OwnerCannotBeGiven",
                                                        [](WindowsFileCalls& calls) {
                                                            strikes.error = ERROR_INVALID_OWNER;
                                                            calls.copyOwner = &failedStep<HANDLE, HANDLE>;
                                                        },
                                                        Route::InPlace},
                                           IdentityCase{"DaclCopyFails",
                                                        [](WindowsFileCalls& calls) {
                                                            strikes.error = ERROR_ACCESS_DENIED;
                                                            calls.copyDacl = &failedStep<HANDLE, HANDLE>;
                                                        },
                                                        Route::InPlace},
                                           IdentityCase{"StreamCopyFails",
                                                        [](WindowsFileCalls& calls) {
                                                            strikes.error = ERROR_DISK_FULL;
                                                            calls.copyStreams = &failedStep<HANDLE, HANDLE>;
                                                        },
                                                        Route::InPlace},
                                           IdentityCase{"AttributeCopyFails",
                                                        [](WindowsFileCalls& calls) {
                                                            strikes.error = ERROR_ACCESS_DENIED;
                                                            calls.setAttributes = &failedStep<HANDLE, DWORD>;
                                                        },
                                                        Route::InPlace},
                                           IdentityCase{"MeshIsEncrypted",
                                                        [](WindowsFileCalls& calls) {
                                                            calls.fileInformation =
                                                                &reportedWith<FILE_ATTRIBUTE_ENCRYPTED>;
                                                        },
                                                        Route::InPlace},
                                           IdentityCase{"MeshIsCompressed",
                                                        [](WindowsFileCalls& calls) {
                                                            calls.fileInformation =
                                                                &reportedWith<FILE_ATTRIBUTE_COMPRESSED>;
                                                        },
                                                        Route::InPlace}),
                         testing::CaseName());

// A new text cannot lose the temporary's hidden attribute: the export fails
// rather than leave a hidden file.
TEST(ReplaceSteps, ANewTextThatWouldStayHiddenIsNotWritten) {
    Apply apply;
    const std::string text = apply.dir.file("new.txt");
    Faults faults;
    strikes.error = ERROR_ACCESS_DENIED;
    faults.calls().setAttributes = &failedStep<HANDLE, DWORD>;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const CommandResult result = getMaterial(apply.mesh.c_str(), text.c_str());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(strikes.at.size(), 1u);
    EXPECT_EQ(result, CommandResult::Failed);
    EXPECT_EQ(output, "ERROR! Unable to write material file!\n");
    EXPECT_EQ(errors, detail(text, "cannot write: " + platform::systemErrorText(ERROR_ACCESS_DENIED)) + "\n");
    EXPECT_EQ(apply.left(), std::vector<std::string>{});
    EXPECT_TRUE(apply.meshIsOld());
}

// --- another program holds the file ----------------------------------------

enum class Hold { Briefly, Long };
enum class HeldAt { ReadOfTheMesh, OpenOfTheMesh, CreateOfTheTemporary, Rename };

struct HoldCase {
    const char* name;
    HeldAt step;
    Hold length;
};

// The failed command's standard output and the start of its detail, before inUse().
struct Failure {
    const char* output;  // MESH stands for the mesh's path
    const char* detail;
};

const char* const couldNotCreate =
    "ERROR! Could not create file!: MESH\n  Make sure this file is not read-only!\n\n"
    "ERROR! Unable to update mesh file!\n";
const char* const unableToWrite = "ERROR! Unable to write data to file\nERROR! Unable to update mesh file!\n";
const char* const cannotRead = "ERROR! FILE OPEN FAILED!\nERROR! Unable to update mesh file!\n";

// Strikes the step; returns how the command fails when the hold outlasts the retries.
Failure hold(HeldAt step, WindowsFileCalls& calls) {
    switch (step) {
    case HeldAt::ReadOfTheMesh:
        strikes.nameEnd = L"\\crate.staticMesh";
        strikes.disposition = OPEN_EXISTING;
        strikes.rights = GENERIC_READ;
        calls.openFile = &heldOpen;
        return {cannotRead, "cannot open: "};
    case HeldAt::OpenOfTheMesh:
        strikes.nameEnd = L"\\crate.staticMesh";
        strikes.disposition = OPEN_EXISTING;
        strikes.rights = GENERIC_WRITE;
        calls.openFile = &heldOpen;
        return {couldNotCreate, "may not be written: "};
    case HeldAt::CreateOfTheTemporary:
        strikes.nameEnd = L".tmp";
        strikes.disposition = CREATE_NEW;
        calls.openFile = &heldOpen;
        return {couldNotCreate, "cannot create a new file in its folder: "};
    case HeldAt::Rename:
        calls.renameByHandle = &heldRename;
        return {unableToWrite, "cannot put the new file in its place: "};
    }
    return {};
}

class HeldStep : public ::testing::TestWithParam<HoldCase> {};

// Six attempts fail (63 ms of waits): waited out. Every attempt fails: the
// retries give up once about 2 s of waits have passed, after a bounded
// number of attempts.
TEST_P(HeldStep, IsWaitedOutBrieflyAndFailsTheCommandAfterAbout2s) {
    const HoldCase& c = GetParam();
    Apply apply;
    Faults faults;
    strikes.failFirst = c.length == Hold::Briefly ? 6 : -1;
    const Failure failure = hold(c.step, faults.calls());
    const Outcome run = apply.run();
    ASSERT_FALSE(strikes.at.empty()) << "the step was never taken";
    const ULONGLONG span = strikes.at.back() - strikes.at.front();
    if (c.length == Hold::Briefly) {
        EXPECT_EQ(strikes.at.size(), 6u);
        EXPECT_EQ(run.result, CommandResult::Done) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_TRUE(apply.meshIsNew());
        EXPECT_EQ(apply.left(), std::vector<std::string>{});
        return;
    }
    // The waits of one retried step: 1, 2, 4 … 256 ms, then 256 ms, until 2 s.
    EXPECT_GE(span, 1900u) << strikes.at.size() << " attempts";
    EXPECT_LE(strikes.at.size(), 20u) << "over " << span << " ms";
    EXPECT_EQ(run.result, CommandResult::Failed);
    EXPECT_TRUE(apply.meshIsOld());
    std::string output = failure.output;
    if (const std::size_t at = output.find("MESH"); at != std::string::npos) output.replace(at, 4, apply.mesh);
    EXPECT_EQ(run.output, output);
    EXPECT_NE(run.errors.find(detail(apply.mesh, failure.detail + inUse())), std::string::npos) << run.errors;
    EXPECT_EQ(apply.left(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, HeldStep,
    ::testing::Values(HoldCase{"ReadOfTheMeshBriefly", HeldAt::ReadOfTheMesh, Hold::Briefly},
                      HoldCase{"ReadOfTheMeshLong", HeldAt::ReadOfTheMesh, Hold::Long},
                      HoldCase{"OpenOfTheMeshBriefly", HeldAt::OpenOfTheMesh, Hold::Briefly},
                      HoldCase{"OpenOfTheMeshLong", HeldAt::OpenOfTheMesh, Hold::Long},
                      HoldCase{"CreateOfTheTemporaryBriefly", HeldAt::CreateOfTheTemporary, Hold::Briefly},
                      HoldCase{"CreateOfTheTemporaryLong", HeldAt::CreateOfTheTemporary, Hold::Long},
                      HoldCase{"RenameBriefly", HeldAt::Rename, Hold::Briefly},
                      HoldCase{"RenameLong", HeldAt::Rename, Hold::Long}),
    testing::CaseName());

// A scanner that holds the temporary keeps it from both its rename and its
// removal: the removal is tried by handle, then by name, each for about 2 s.
// Held briefly, the temporary is still removed; held long, it is named.
TEST(ReplaceSteps, ATemporaryHeldAtItsRemovalIsRemovedOrNamed) {
    for (const Hold length : {Hold::Briefly, Hold::Long}) {
        SCOPED_TRACE(length == Hold::Briefly ? "briefly" : "long");
        Apply apply;
        Faults faults;
        strikes.failFirst = length == Hold::Briefly ? 6 : -1;
        faults.calls().renameByHandle = &renameOfScannedFile;
        faults.calls().deleteByHandle = &heldDelete;
        faults.calls().deleteByName = &heldDeleteByName;
        const Outcome run = apply.run();
        EXPECT_EQ(run.result, CommandResult::Failed);
        EXPECT_TRUE(apply.meshIsOld());
        EXPECT_EQ(run.output, unableToWrite);
        EXPECT_NE(run.errors.find(detail(apply.mesh, "cannot put the new file in its place: " + inUse())),
                  std::string::npos)
            << run.errors;
        const std::vector<std::string> left = apply.left();
        if (length == Hold::Briefly) {
            EXPECT_EQ(strikes.at.size(), 6u);
            EXPECT_EQ(left, std::vector<std::string>{});
            EXPECT_EQ(run.errors.find("temporary"), std::string::npos) << run.errors;
            continue;
        }
        EXPECT_GE(strikes.at.back() - strikes.at.front(), 3800u) << "two retried removals";
        EXPECT_LE(strikes.at.size(), 40u);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(run.errors.find(": its temporary file could not be removed: "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(left[0]), std::string::npos) << left[0] << " left unnamed";
        DeleteFileW(wide(apply.dir.file(left[0])).c_str());
    }
}

}  // namespace
}  // namespace morv
