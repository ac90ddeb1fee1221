// Real faults for a run of the built tool, from the system's own tools:
// strace fails or kills the tool at a chosen system call, prlimit caps the
// file size, capsh takes away root's power to ignore permission bits,
// unshare gives a private mount (a tiny tmpfs, a bind mount), and setpriv
// runs it as another user. POSIX only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace morv::testing {

enum class FaultTool { Strace, Prlimit, PermissionsBind, Unshare, Setpriv };

// Empty when the tool works on this machine, else the reason it does not.
// Probed once per tool.
const std::string& faultToolMissing(FaultTool tool);

#define MORV_SKIP_UNLESS(tool)                                                                                   \
    do {                                                                                                         \
        if (const std::string& why = ::morv::testing::faultToolMissing(tool); !why.empty()) GTEST_SKIP() << why; \
    } while (false)

// text in single quotes for sh.
std::string shellQuoted(const std::string& text);

// Prefixes for runTool.
// strace failing ("error=EIO") or killing ("signal=KILL") the tool at the
// when-th of the comma-separated syscalls.
std::vector<std::string> injectAt(const std::string& syscalls, const std::string& action, std::size_t when);
// The same at every one of those calls.
std::vector<std::string> injectAtEvery(const std::string& syscalls, const std::string& action);
// The same at the calls that when selects, in strace's words ("3..4": the
// third and the fourth).
std::vector<std::string> injectWhen(const std::string& syscalls, const std::string& action, const std::string& when);
// strace failing or killing every one of the given calls that works on path
// (or on a descriptor opened from it).
std::vector<std::string> injectOnPath(const std::string& path, const std::string& syscalls, const std::string& action);
// strace logging the given calls to logPath.
std::vector<std::string> traceTo(const std::string& syscalls, const std::string& logPath);
// Writes beyond limit bytes fail with EFBIG; SIGXFSZ is ignored so that the
// tool sees the error instead of dying of it.
std::vector<std::string> fileSizeLimit(std::size_t limit);
// The same limit with SIGXFSZ as the system leaves it: the tool dies of it.
std::vector<std::string> fileSizeLimitWithSignal(std::size_t limit);
// Runs the tool so that permission bits bind it: root without
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, or a plain user as is.
std::vector<std::string> withoutPermissionOverride();

// An ordinary user: user and group id user, the supplementary groups given,
// no capabilities. Needs root (see FaultTool::Setpriv).
std::vector<std::string> asUser(unsigned user, const std::vector<unsigned>& groups);

}  // namespace morv::testing
