/*
 * Finds out which fault tools work on this machine and builds the command prefixes that run a
 * program under them. A probe runs the tool for real on a harmless command, since an installed
 * tool may still lack the rights it needs, and its answer is kept for the life of the process. The
 * prefix builders run nothing and check nothing: they return words to which the program and its
 * arguments are appended, so a test asks for the matching probe first.
 */
#include "tests/support/fault_tools.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_files.h"

namespace morv::testing {
namespace {

namespace fs = std::filesystem;

const char* const kDropPermissionOverride = "--drop=cap_dac_override,cap_dac_read_search";

bool shellSucceeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool isRoot() { return geteuid() == 0; }

std::string probe(FaultTool tool) {
    switch (tool) {
    case FaultTool::Strace:
        if (!shellSucceeds("command -v strace")) return "strace is not installed (Debian package strace)";
        // true writes nothing, so the injected error never strikes and the exit code tells only
        // whether strace could attach and accept the options.
        if (!shellSucceeds("strace -f -qq -o /dev/null -e inject=write:error=ENOSPC:when=1 true"))
            return "strace cannot trace and inject faults here (is ptrace allowed?)";
        return "";
    case FaultTool::Prlimit:
        if (!shellSucceeds("command -v prlimit")) return "prlimit is not installed (Debian package util-linux)";
        if (!shellSucceeds("prlimit --fsize=1 true")) return "prlimit cannot set a file-size limit here";
        return "";
    case FaultTool::PermissionsBind: {
        if (isRoot()) {
            if (!shellSucceeds("command -v capsh")) return "capsh is not installed (Debian package libcap2-bin)";
            if (!shellSucceeds(std::string("capsh ") + kDropPermissionOverride + " -- -c true"))
                return "capsh cannot drop root's capabilities here";
        }
        TempDir dir;
        const std::string file = dir.file("probe");
        writeText(file, "x");
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        std::string command = ": >> " + shellQuoted(file);
        // Quoted a second time because two shells read it: the one std::system starts and the one
        // capsh starts. The path's own quotes must survive the first.
        if (isRoot()) command = std::string("capsh ") + kDropPermissionOverride + " -- -c " + shellQuoted(command);
        // The sense is reversed here: an append that succeeds means the permission bits do not
        // bind, so tests relying on them would prove nothing.
        if (shellSucceeds(command)) return "a 0444 file stays writable here even without root's override";
        return "";
    }
    case FaultTool::Unshare: {
        if (!shellSucceeds("command -v unshare")) return "unshare is not installed (Debian package util-linux)";
        TempDir dir;
        // Mounted inside the namespace unshare creates, so the mount is gone once that shell exits
        // and the directory outside is unaffected.
        const std::string mount = "mount -t tmpfs -o size=64k,nr_inodes=4 tmpfs " + shellQuoted(dir.path().string());
        if (!shellSucceeds("unshare -m sh -c " + shellQuoted(mount)))
            return "unshare -m with a private tmpfs mount is not permitted here "
                   "(needs root in a mount-capable sandbox)";
        return "";
    }
    case FaultTool::Setpriv:
        if (!isRoot()) return "switching to another user needs root";
        if (!shellSucceeds("command -v setpriv")) return "setpriv is not installed (Debian package util-linux)";
        if (!shellSucceeds("setpriv --reuid=4243 --regid=4243 --groups=4242 --inh-caps=-all true"))
            return "setpriv cannot switch to another user here";
        return "";
    }
    return "unknown tool";
}

// A sanitizer build's leak checker cannot run under ptrace, so it is
// switched off for traced runs.
std::vector<std::string> straceCommand() {
    const char* options = std::getenv("ASAN_OPTIONS");
    // Put last because a later option overrides an earlier one: "halt_on_error=1" becomes
    // "halt_on_error=1:detect_leaks=0", and the caller's other options still hold.
    return {"env", std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0", "strace", "-f", "-qq"};
}

}  // namespace

const std::string& faultToolMissing(FaultTool tool) {
    // An empty answer is stored too, so a working tool is not probed again. Map nodes do not move
    // on insertion, which keeps the returned references valid as more tools are added.
    static std::map<FaultTool, std::string> known;
    auto found = known.find(tool);
    if (found == known.end()) found = known.emplace(tool, probe(tool)).first;
    return found->second;
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the string is closed, an
            // escaped quote added and the string reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::vector<std::string> injectAt(const std::string& syscalls, const std::string& action, std::size_t when) {
    return injectWhen(syscalls, action, std::to_string(when));
}

std::vector<std::string> injectWhen(const std::string& syscalls, const std::string& action, const std::string& when) {
    std::vector<std::string> command = straceCommand();
    // strace's own output goes to /dev/null so that it does not mix with the stderr of the traced
    // tool.
    command.insert(command.end(), {"-o", "/dev/null", "-e", "inject=" + syscalls + ":" + action + ":when=" + when});
    return command;
}

std::vector<std::string> injectAtEvery(const std::string& syscalls, const std::string& action) {
    return injectWhen(syscalls, action, "1+");
}

std::vector<std::string> injectOnPath(const std::string& path, const std::string& syscalls, const std::string& action) {
    std::vector<std::string> command = straceCommand();
    // With no "when" part, the action applies to each matching call, not just the first.
    command.insert(command.end(), {"-o", "/dev/null", "-P", path, "-e", "inject=" + syscalls + ":" + action});
    return command;
}

std::vector<std::string> traceTo(const std::string& syscalls, const std::string& logPath) {
    std::vector<std::string> command = straceCommand();
    command.insert(command.end(), {"-o", logPath, "-e", "trace=" + syscalls});
    return command;
}

std::vector<std::string> fileSizeLimit(std::size_t limit) {
    // With bash -c the first word after the script becomes $0 and the rest $@, so "$0" "$@" is the
    // tool with its arguments intact. An ignored signal stays ignored across exec, which carries
    // the trap through prlimit into the tool.
    return {"bash", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " \"$0\" \"$@\""};
}

std::vector<std::string> fileSizeLimitWithSignal(std::size_t limit) {
    return {"prlimit", "--fsize=" + std::to_string(limit)};
}

std::vector<std::string> withoutPermissionOverride() {
    if (!isRoot()) return {"env"};  // permission bits already bind
    return {"capsh", kDropPermissionOverride, "--", "-c", "exec \"$0\" \"$@\""};
}

std::vector<std::string> asUser(unsigned user, const std::vector<unsigned>& groups) {
    std::string list;
    // Groups 5 and 7 give "5,7". An empty list must become --clear-groups, since setpriv refuses
    // --regid without a choice about supplementary groups.
    for (const unsigned group : groups) list.append(list.empty() ? "" : ",").append(std::to_string(group));
    return {"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
            list.empty() ? "--clear-groups" : "--groups=" + list, "--inh-caps=-all"};
}

}  // namespace morv::testing
