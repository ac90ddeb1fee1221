// An export looks at its material path before writing there, since a mesh
// may stand there. Only "no such file" means nothing is there: a look-up
// that fails otherwise (a failing disk, a folder that may not be searched)
// stops that export with the system's reason, and nothing is written.
// So does a text there that cannot be read: it may hold edits. The look-up
// and the read are failed through the file-call countdown.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "platform/platform.h"
#include "tests/support/case_name.h"
#include "tests/support/mesh_builder.h"
#include "tests/support/seam_run.h"
#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

using platform::FileCall;

enum class Command { Single, Batch, BatchForce, BatchKeep };

struct LookUpCase {
    const char* name;
    Command command;
    // The guard's look-up that fails (the one just before the write's own of
    // the same set), or with readStream the read of the text there (the
    // run's first, before the mesh's).
    FileCall call;
    std::uint32_t code;
};

class ExportLookUpFails : public ::testing::TestWithParam<LookUpCase> {};

TEST_P(ExportLookUpFails, StopsTheExportWithTheReasonAndWritesNothing) {
    const LookUpCase& c = GetParam();
    TempDir dir;
    writeBytes(dir.file("crate.staticMesh"), buildMesh(crateExample()).bytes);
    const bool single = c.command == Command::Single;
    const std::string text = single ? "crate.txt" : "crate.staticMesh.txt";
    const std::string oldText = "an older text\n";
    if (c.command != Command::Batch) writeText(dir.file(text), oldText);
    const std::vector<std::string> args =
        single                             ? std::vector<std::string>{"-getMaterial", "crate.staticMesh", text}
        : c.command == Command::Batch      ? std::vector<std::string>{"-getMaterials", "-j", "1", "."}
        : c.command == Command::BatchForce ? std::vector<std::string>{"-getMaterials", "--force", "-j", "1", "."}
                                           : std::vector<std::string>{"-getMaterials", "-j", "1", "."};

    // The look-ups the run makes: the guard's comes just before the last,
    // which is the write's own look at its target.
    const bool read = c.call == FileCall::readStream;
    const platform::FileCallSet looks = c.call == FileCall::lookAtPath
                                            ? platform::callSet({FileCall::probeTarget, FileCall::lookAtPath})
                                            : platform::callSet({c.call});
    const std::vector<FileCall> calls = callsOfRun(args, looks, dir.path().string());
    ASSERT_GE(calls.size(), read ? 1u : 2u) << "no look-up before the write";
    if (c.command != Command::Batch) writeText(dir.file(text), oldText);
    if (c.command == Command::Batch) std::filesystem::remove(dir.file(text));
    const std::vector<std::string> before = dir.entries();

    platform::Countdown countdown;
    countdown.at = read ? 1 : calls.size() - 1;
    countdown.calls = looks;
    countdown.code = c.code;
    const SeamRun run = runThroughSeam(args, countdown, dir.path().string());

    const std::string reason = platform::systemErrorText(c.code);
    const std::string detail =
        read ? ": cannot read: " + reason + "\n" : ": cannot be looked at: " + reason + "; nothing was written\n";
    EXPECT_EQ(run.run.exitCode, single ? 254 : 1);
    EXPECT_NE(run.run.output.find("ERROR! Unable to write material file!\n"), std::string::npos) << run.run.output;
    const std::string named = "morvMaterials: " + std::string(single ? "" : "./") + text + detail;
    if (single) {
        EXPECT_EQ(run.run.errors, named);
    } else {
        EXPECT_NE(run.run.errors.find(named), std::string::npos) << run.run.errors;
    }
    EXPECT_EQ(dir.entries(), before) << "something was written beside the text";
    if (c.command != Command::Batch) {
        EXPECT_EQ(readText(dir.file(text)), oldText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExportLookUpFails,
    ::testing::Values(LookUpCase{"SingleFailingDisk", Command::Single, FileCall::lookAtPath, EIO},
                      LookUpCase{"SingleSearchRefused", Command::Single, FileCall::lookAtPath, EACCES},
                      LookUpCase{"SingleLinkNotRead", Command::Single, FileCall::finalTarget, EIO},
                      LookUpCase{"BatchNewText", Command::Batch, FileCall::lookAtPath, EIO},
                      LookUpCase{"BatchReplacedText", Command::BatchForce, FileCall::lookAtPath, EACCES},
                      LookUpCase{"BatchTextThereNotRead", Command::BatchKeep, FileCall::readStream, EIO},
                      LookUpCase{"BatchTextThereNotReadForced", Command::BatchForce, FileCall::readStream, EIO}),
    CaseName());

}  // namespace
}  // namespace morv::testing
