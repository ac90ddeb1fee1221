// What a Windows file keeps when a new file takes its place by rename: its
// attributes, its DACL with its protection from inheritance, its named
// streams and, where this user may set it, its owner. Each is given to the
// temporary before the rename and checked there, one step at a time through
// the table of file_calls_windows.h.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <io.h>

#include "platform/file_calls.h"
#include "platform/file_calls_windows.h"
#include "platform/platform.h"

namespace morv::platform {
namespace {

// Used twice: takeIdentityOf passes on only these bits of the target, and setAttributes compares
// only these when it reads the result back. Hidden, archive and sparse together (0x222) come out
// as 0x22; the sparse bit is neither passed on nor checked.
constexpr DWORD carried =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Neither can a program give a new file: the rename would lose them.
constexpr DWORD notCarried = FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED;

// GetSecurityInfo allocates the descriptor it returns, and that memory must go back through
// LocalFree, not delete.
struct LocalFreed {
    void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreed>;

// owner and dacl point into the memory that descriptor owns, so they are valid only while it
// lives. A null dacl means the file has no DACL at all, which is not the same as an empty one.
struct Security {
    SecurityDescriptor descriptor;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    bool isProtected = false;
};

bool readSecurity(HANDLE file, Security& security) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &security.owner,
                        nullptr, &security.dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // Owned from here on, so that the early return below frees it too.
    security.descriptor.reset(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return false;
    security.isProtected = (control & SE_DACL_PROTECTED) != 0;
    return true;
}

// A byte comparison, so the order of the entries and their inherited flags count as well. Null
// equals only null, and the sizes are compared first so that memcmp never reads past the shorter
// list.
bool sameAcl(const ACL* a, const ACL* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return a->AclSize == b->AclSize && std::memcmp(a, b, a->AclSize) == 0;
}

// A handle on file with the given rights, closed when it goes.
struct Reopened {
    // Reopens the file from its handle, not its path, so a rename meanwhile cannot lead to another
    // file. Everything is shared because the first handle stays open beside this one. The caller
    // must compare handle with INVALID_HANDLE_VALUE before using it.
    Reopened(HANDLE file, DWORD rights)
        : handle(ReOpenFile(file, rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0)) {}
    ~Reopened() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    Reopened(const Reopened&) = delete;
    Reopened& operator=(const Reopened&) = delete;
    HANDLE handle;
};

// EqualSid needs two valid SIDs, so a missing owner is settled before it.
bool sameOwner(const Security& a, const Security& b) {
    if (a.owner == nullptr || b.owner == nullptr) return a.owner == b.owner;
    return EqualSid(a.owner, b.owner) != 0;
}

struct Stream {
    std::wstring name;  // ":name:$DATA"
    LONGLONG size;
};

// The file's named streams (its unnamed one, "::$DATA", left out). A file
// system without streams (FAT, Wine's) has none.
bool namedStreams(HANDLE file, std::vector<Stream>& streams) {
    // Starts at 64 KiB and doubles while the system reports more data. After eight doublings it is
    // 16 MiB, and a list that still does not fit is a failure.
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        if (GetFileInformationByHandleEx(file, FileStreamInfo, buffer.data(), static_cast<DWORD>(buffer.size()))) break;
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return true;  // no streams at all
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
            return true;
        if (error != ERROR_MORE_DATA || buffer.size() >= (16u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
    // The entries form a chain: NextEntryOffset counts from the start of the current entry, and 0
    // marks the last one.
    for (std::size_t at = 0;;) {
        FILE_STREAM_INFO info{};
        std::memcpy(&info, buffer.data() + at, sizeof info - sizeof info.StreamName);
        // StreamNameLength is in bytes and the name has no terminator: ":note:$DATA" gives 22, so
        // 11 characters.
        std::wstring name(info.StreamNameLength / sizeof(WCHAR), L'\0');
        std::memcpy(name.data(), buffer.data() + at + offsetof(FILE_STREAM_INFO, StreamName), info.StreamNameLength);
        if (!name.empty() && name != L"::$DATA") streams.push_back({name, info.StreamSize.QuadPart});
        if (info.NextEntryOffset == 0) return true;
        at += info.NextEntryOffset;
    }
}

std::wstring pathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. A path of 300 characters answers 301 to the first call, gets a
    // buffer of 302, and then answers 300.
    if (length >= path.size()) {
        path.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    }
    // Empty tells the caller of failure: the call gave 0, or the path outgrew the second buffer
    // too.
    path.resize(length < path.size() ? length : 0);
    return path;
}

bool copyStream(const std::wstring& from, const std::wstring& to) {
    const HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    // CREATE_ALWAYS empties a stream of that name already there, so no old bytes remain behind
    // shorter new ones.
    const HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool ok = out != INVALID_HANDLE_VALUE;
    std::vector<char> buffer(ok ? 64 * 1024 : 0);
    while (ok) {
        DWORD got = 0;
        DWORD put = 0;
        ok = ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != 0;
        // A successful read of 0 bytes is the end of the stream, and ok stays true.
        if (!ok || got == 0) break;
        ok = WriteFile(out, buffer.data(), got, &put, nullptr) != 0 && put == got;
    }
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return ok;
}

}  // namespace

bool copyOwner(HANDLE from, HANDLE to) {
    Security wanted;
    Security present;
    if (!readSecurity(from, wanted) || !readSecurity(to, present)) return false;
    // With equal owners nothing is written, so the right to change the owner is needed only where
    // they differ.
    if (wanted.owner == nullptr || sameOwner(wanted, present)) return true;
    const Reopened owner(to, WRITE_OWNER);
    if (owner.handle == INVALID_HANDLE_VALUE ||
        SetSecurityInfo(owner.handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, wanted.owner, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS)
        return false;
    Security taken;
    return readSecurity(to, taken) && sameOwner(wanted, taken);
}

bool copyDacl(HANDLE from, HANDLE to) {
    // The handle passed in need not carry WRITE_DAC. READ_CONTROL is asked for as well because the
    // check at the end reads through this same handle.
    const Reopened writable(to, READ_CONTROL | WRITE_DAC);
    if (writable.handle == INVALID_HANDLE_VALUE) return false;
    Security wanted;
    if (!readSecurity(from, wanted)) return false;
    // The protection is stated either way, so a temporary whose own setting differs from the
    // target's is changed too.
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        (wanted.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (SetSecurityInfo(writable.handle, SE_FILE_OBJECT, which, nullptr, nullptr, wanted.dacl, nullptr) !=
        ERROR_SUCCESS)
        return false;
    Security taken;
    return readSecurity(writable.handle, taken) && taken.isProtected == wanted.isProtected &&
           sameAcl(wanted.dacl, taken.dacl);
}

bool copyStreams(HANDLE from, HANDLE to) {
    std::vector<Stream> wanted;
    if (!namedStreams(from, wanted)) return false;
    if (wanted.empty()) return true;
    const std::wstring fromPath = pathOf(from);
    const std::wstring toPath = pathOf(to);
    if (fromPath.empty() || toPath.empty()) return false;
    for (const Stream& stream : wanted) {
        // Cuts the type off: ":note:$DATA" becomes ":note", which appended to a file's path names
        // that stream.
        const std::wstring name = stream.name.substr(0, stream.name.rfind(L":$DATA"));
        if (!copyStream(fromPath + name, toPath + name)) return false;
    }
    std::vector<Stream> taken;
    if (!namedStreams(to, taken) || taken.size() != wanted.size()) return false;
    // Compared place by place, so both lists must come in the same order; a stream that only the
    // temporary has already failed the count above.
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (taken[i].name != wanted[i].name || taken[i].size != wanted[i].size) return false;
    return true;
}

bool setAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    // Read first because the structure also holds the file's times, which the call below writes
    // back as they were.
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    // A 0 here would tell the system to leave the attributes unchanged, so "none" has to be
    // written as FILE_ATTRIBUTE_NORMAL. That bit is outside carried, so the check below still
    // compares 0 with 0.
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return false;
    BY_HANDLE_FILE_INFORMATION taken{};
    return GetFileInformationByHandle(file, &taken) && (taken.dwFileAttributes & carried) == (attributes & carried);
}

bool fileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& information) {
    return GetFileInformationByHandle(file, &information) != 0;
}

// The owner first, then the security, then the attributes: a system
// attribute can make the file's security harder to change.
bool os::takeIdentityOf(const NativeFile& target, std::FILE* temporary) {
    const WindowsFileCalls& calls = windowsFileCalls();
    // Borrowed from the stream, which still owns and closes it.
    const auto to = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(temporary)));
    // A new file is an ordinary one; only the temporary was hidden.
    if (!target.isOpen()) return calls.setAttributes(to, FILE_ATTRIBUTE_ARCHIVE);
    const auto from = reinterpret_cast<HANDLE>(target.get());
    BY_HANDLE_FILE_INFORMATION wanted{};
    if (!calls.fileInformation(from, wanted) || wanted.nNumberOfLinks != 1) return false;
    if ((wanted.dwFileAttributes & notCarried) != 0) return false;
    // The first step that fails skips the rest. The temporary may then hold part of the target's
    // identity, so after false it must not be renamed over the target.
    return calls.copyOwner(from, to) && calls.copyDacl(from, to) && calls.copyStreams(from, to) &&
           calls.setAttributes(to, wanted.dwFileAttributes & carried);
}

}  // namespace morv::platform
