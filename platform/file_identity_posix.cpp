// Giving a replacement file the identity of the file it replaces, on POSIX
// systems: owner and group, permission bits, extended attributes.
//
// The order matters. The owner comes first, because changing it clears the
// set-user-ID and set-group-ID bits and may drop a file capability
// (security.capability). The extended attributes come next, because a POSIX
// ACL (system.posix_acl_access) rewrites the group bits of the mode. The
// mode comes last and is checked with the owner and group by one fstat; the
// attributes are checked by reading both lists back.
#include <cerrno>
#include <map>
#include <string>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/platform.h"

namespace morv::platform {
namespace {

using Attributes = std::map<std::string, std::string>;

// Every extended attribute of fd, by name. A file system without extended
// attributes has none. Returns false when they cannot be read.
bool readAttributes(int fd, Attributes& attributes) {
    attributes.clear();
    std::string names;
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        std::string value;
        for (;;) {
            const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0) return false;
            value.resize(static_cast<std::size_t>(size));
            const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(static_cast<std::size_t>(got));
                break;
            }
            if (errno != ERANGE) return false;
        }
        attributes.emplace(name, std::move(value));
    }
    return true;
}

bool copyAttributes(int from, int to) {
    Attributes wanted;
    Attributes present;
    if (!readAttributes(from, wanted) || !readAttributes(to, present)) return false;
    // A new file may have been given attributes of its own (a folder's default
    // ACL, a security label): those the target lacks must go.
    for (const auto& [name, value] : present)
        if (wanted.count(name) == 0 && fremovexattr(to, name.c_str()) != 0) return false;
    for (const auto& [name, value] : wanted) {
        const auto found = present.find(name);
        if (found != present.end() && found->second == value) continue;
        if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
    }
    return readAttributes(to, present) && present == wanted;
}

}  // namespace

bool os::takeIdentityOf(const NativeFile& target, std::FILE* temporary) {
    if (!target.isOpen()) return true;  // a new file has what it should
    const int from = static_cast<int>(target.get());
    const int to = fileno(temporary);
    struct stat wanted {};
    if (fstat(from, &wanted) != 0 || wanted.st_nlink != 1) return false;
    if (fchown(to, wanted.st_uid, wanted.st_gid) != 0) return false;
    if (!copyAttributes(from, to)) return false;
    if (fchmod(to, wanted.st_mode & 07777) != 0) return false;
    struct stat taken {};
    return fstat(to, &taken) == 0 && taken.st_uid == wanted.st_uid && taken.st_gid == wanted.st_gid &&
           taken.st_mode == wanted.st_mode;
}

}  // namespace morv::platform
