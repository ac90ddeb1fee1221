// A real SIGINT to the whole process (in a forked copy of the test process,
// as the handler is the process's) at each call of each file step of one
// mesh's backed-up apply, raised by the file-call seam's countdown: the mesh holds
// its old bytes, or its new bytes with a whole copy of the old and its
// manifest line; nothing else is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/batch.h"
#include "engine/worker_threads.h"
#include "platform/file_calls.h"
#include "safewrite/interrupt.h"
#include "tests/support/crate_edit.h"
#include "tests/support/process.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using platform::FileCall;

struct Mesh {
    testing::TempDir dir;
    std::string mesh = dir.file("mod/a.staticMesh");
    std::string linked = dir.file("other/a.staticMesh");  // another link: rewritten in place
    std::string backup = dir.file("bak");
    explicit Mesh(bool hardLinked) {
        fs::create_directories(dir.path() / "mod");
        fs::create_directories(dir.path() / "other");
        testing::writeBytes(mesh, testing::crateEdit().mesh);
        testing::writeBytes(mesh + ".txt", testing::crateEdit().text);
        if (hardLinked) fs::create_hard_link(mesh, linked);
    }
};

// Runs the apply in a child with SIGINT raised at the call-th call of
// step; its exit status.
int applyStruckAt(const Mesh& m, FileCall step, std::size_t call) {
    return testing::runInChild([&] {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return 99;
        interrupt::install(interrupt::Response::FinishWork);
        platform::armCountdown({call, platform::FaultAction::Interrupt, platform::callSet({step}), 0, SIGINT});
        BatchOptions options;  // -applyMaterials -q --backup BACKUP MESH
        options.command = BatchCommand::ApplyMaterials;
        options.commandWord = "-applyMaterials";
        options.threads = defaultThreadCount();
        options.quiet = true;
        options.backup = BackupRequest{m.backup, false};
        options.paths = {m.mesh};
        const BatchResult result = runBatchCommand(options);
        return result == BatchResult::Done ? 0 : 1;
    });
}

class BackupInterrupt : public ::testing::TestWithParam<bool> {};

TEST_P(BackupInterrupt, AtEveryCallOfEveryStepLeavesTheMeshOldOrNewWithAWholeBackup) {
    const bool hardLinked = GetParam();
    const std::vector<std::uint8_t>& before = testing::crateEdit().mesh;
    const std::vector<std::uint8_t>& after = testing::crateEdit().editedMesh;
    std::size_t interrupted = 0;
    for (const FileCall step :
         {FileCall::openFolder, FileCall::createInFolder, FileCall::openInFolder, FileCall::readSome,
          FileCall::writeAll, FileCall::takeIdentityOf, FileCall::linkInFolder, FileCall::syncFilesTogether,
          FileCall::syncFile, FileCall::renameInFolder, FileCall::removeInFolder}) {
        // Each call of the step in turn, until the run makes fewer calls.
        for (std::size_t call = 1;; ++call) {
            SCOPED_TRACE(std::string(platform::nameOf(step)) + " call " + std::to_string(call));
            const Mesh m(hardLinked);
            const int status = applyStruckAt(m, step, call);
            const std::vector<std::uint8_t> now = testing::readBytes(m.mesh);
            if (now == after) {
                EXPECT_EQ(testing::readBytes(m.backup + "/a.staticMesh"), before) << "new, without a whole backup";
                const std::string manifest = testing::readText(m.backup + "/morvMaterials-backup.tsv");
                EXPECT_EQ(manifest.rfind(m.mesh + "\ta.staticMesh\t" + std::to_string(before.size()) + "\t", 0), 0u)
                    << manifest;
            } else {
                EXPECT_EQ(now, before) << "a torn mesh";
                const std::string kept = m.backup + "/a.staticMesh";
                if (fs::exists(kept)) {
                    EXPECT_EQ(testing::readBytes(kept), before);
                }
            }
            if (hardLinked) {
                EXPECT_EQ(testing::readBytes(m.linked), now);
            }
            for (const auto& entry : fs::recursive_directory_iterator(m.dir.path()))
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
            if (status != 128 + SIGINT) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(now, after);
                break;  // the strike came after the run's last such call
            }
            ++interrupted;
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GE(interrupted, 10u) << "the interrupts reached the run";
}

INSTANTIATE_TEST_SUITE_P(Routes, BackupInterrupt, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& test) {
    return test.param ? "RewrittenInPlace" : "RenamedOver";
});

}  // namespace
}  // namespace morv
