// The single system calls beneath the Windows side of the safe-write code,
// reached through one table so that a test under Wine can make one of them
// fail: below the retries (an open, a rename or a removal that another
// program holds for a while, each attempt one call here) and step by step
// through what a temporary takes of the file it replaces (owner, DACL,
// named streams, attributes), which Wine cannot be made to refuse. The
// table starts out holding the functions below, the system's own.
#pragma once

#include <windows.h>

#include <string>

namespace morv::platform {

struct WindowsFileCalls {
    HANDLE (*openFile)(const std::wstring& path, DWORD rights, DWORD disposition, DWORD flags);
    bool (*renameByHandle)(HANDLE file, const std::wstring& target);
    bool (*renameByName)(const std::wstring& from, const std::wstring& to);
    bool (*deleteByHandle)(HANDLE file);
    bool (*deleteByName)(const std::wstring& path);
    bool (*fileInformation)(HANDLE file, BY_HANDLE_FILE_INFORMATION& information);
    bool (*copyOwner)(HANDLE from, HANDLE to);
    bool (*copyDacl)(HANDLE from, HANDLE to);
    bool (*copyStreams)(HANDLE from, HANDLE to);
    bool (*setAttributes)(HANDLE file, DWORD attributes);
};

// The table in use. Tests change its entries (and put them back); nothing
// else does.
WindowsFileCalls& windowsFileCalls();

// The system's own functions, as the table starts.
const WindowsFileCalls& systemWindowsFileCalls();

// Each of these is one attempt, which fails with the system's error in
// GetLastError; the callers retry where another program may hold the file.

// CreateFileW of path, sharing everything. INVALID_HANDLE_VALUE on failure.
HANDLE openFile(const std::wstring& path, DWORD rights, DWORD disposition, DWORD flags);

// Renames the file open (with delete access) as file to the full path
// target, replacing a file there: with POSIX semantics where the system has
// them, else the plain rename by handle.
bool renameByHandle(HANDLE file, const std::wstring& target);

// MoveFileExW of from to to, replacing a file there, written through.
bool renameByName(const std::wstring& from, const std::wstring& to);

// Marks the file open (with delete access) as file for deletion: its name
// goes at once with POSIX semantics, else when the last handle closes.
bool deleteByHandle(HANDLE file);

// DeleteFileW of path; a path that names nothing counts as removed.
bool deleteByName(const std::wstring& path);

// GetFileInformationByHandle: attributes, links, volume and index.
bool fileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION& information);

// Gives to the owner of from, where this user may set it (their own, a
// group they may own files as, or with the restore privilege), and checks
// it. True when both have the same owner afterwards.
bool copyOwner(HANDLE from, HANDLE to);

// Gives to the DACL of from with its protection from inheritance, so that
// its inherited entries come from the same folder, and checks both.
bool copyDacl(HANDLE from, HANDLE to);

// Gives to a copy of each named stream of from, and checks names and sizes.
// A file system without streams (FAT, Wine's) has none to copy.
bool copyStreams(HANDLE from, HANDLE to);

// Sets the file's attributes (0: none, an ordinary file) and checks the
// ones a replaced file keeps: hidden, system, archive, not indexed.
bool setAttributes(HANDLE file, DWORD attributes);

}  // namespace morv::platform
