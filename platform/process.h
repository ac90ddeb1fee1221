// The process: the system's error codes and their words, its memory for
// whole files, its limits, and the interrupts (signals on POSIX systems,
// console events on Windows) and how it ends. One implementation in
// platform_posix.cpp and one in platform_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morv::platform {

// The system's code for why the last call of this thread failed: errno on
// POSIX; on Windows the system error code (GetLastError, or the one the C
// runtime kept in _doserrno). Call it straight after the failure.
std::uint32_t lastSystemError();
// Makes code this thread's last one, for a failure another thread met on
// this thread's behalf (a write made for it in the background).
void setLastSystemError(std::uint32_t code);

// The system's own words for code, on one line without a line end: strerror
// on POSIX, FormatMessage on Windows (in the process's code page, UTF-8).
std::string systemErrorText(std::uint32_t code);

// The number of this process, to make temporary names unique.
unsigned long processId();

// A block for a whole file: exactly length bytes for the caller, not
// initialised, or nullptr when no memory is to be had. From 1 MiB on, where
// the system allows, it is mapped in large pages (rounded up to whole ones),
// so that the read that fills it takes one page fault per 2 MiB rather than
// one per 4 KiB; smaller blocks come from the heap, which the threads of a
// batch share without waiting on each other.
std::uint8_t* allocateFileBlock(std::size_t length);

// Releases a block from allocateFileBlock of the same length.
void releaseFileBlock(std::uint8_t* block, std::size_t length);

// Makes a write past the file-size limit (RLIMIT_FSIZE) fail like any other
// failed write instead of ending the process by SIGXFSZ, so that the failure
// path removes the temporary and keeps the target.
void failWritesPastFileSizeLimit();

// True when code says that another program holds the file (a sharing or
// lock violation on Windows; ETXTBSY on POSIX systems).
bool isInUse(std::uint32_t code);

// True when code says the process or the system has no room for another
// open file (EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES): a limit, which
// passes once fewer files are open, not a fault of the file.
bool isOpenFileLimit(std::uint32_t code);

// Raises this process's limit of open files to the most it may have and
// returns that limit (RLIMIT_NOFILE on POSIX systems; on Windows a number far
// above what a batch holds, as handles have no such small limit there).
std::size_t raiseOpenFileLimit();

// Calls handler with the signal's number for SIGINT, SIGTERM and SIGHUP
// (each unless it was ignored when the process started), or on Windows for
// Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK) and closing the console (SIGTERM).
void installInterruptHandler(void (*handler)(int signal));

enum class Hold { Begin, End };

// Holds back the interrupts of installInterruptHandler (Begin) until End,
// which delivers one that came meanwhile: the calling thread's on POSIX
// systems (not nested: interrupt::HeldBack counts), every thread's on
// Windows, where each Begin is counted until its End.
void holdInterrupts(Hold hold);

// Ends the process as the given signal would have ended it: by the signal
// itself on POSIX systems, by the status of an interrupted console program
// on Windows. Safe to call from a signal handler.
[[noreturn]] void endBySignal(int signal);

// Ends the process at once, as SIGKILL would (on Windows TerminateProcess
// with status 137): nothing is cleaned up. For a test's child process that a
// fault kills.
[[noreturn]] void endAtOnce();

// The system's code for an input/output error (EIO; ERROR_IO_DEVICE), which
// a call failed by the file-call countdown reports.
std::uint32_t ioErrorCode();

}  // namespace morv::platform
