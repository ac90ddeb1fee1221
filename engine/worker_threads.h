// The threads of a batch, and what keeps a fault of one mesh from ending
// the whole process: a thread the system cannot start means fewer threads,
// and an exception out of one mesh's work (memory that ran out, above all)
// fails that mesh alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morv {

// The most threads a command works on ("-j N").
inline constexpr unsigned maxThreadCount = 256;

// The threads when none are asked for: the machine's cores, at most maxThreadCount.
unsigned defaultThreadCount();

// Starts up to count threads, each running work, which must let no
// exception out (see runGuarded). When the system cannot start them all (a
// limit of address space or of processes), half of those it did start run
// the work (at least one), leaving room for what the work needs. Returns
// the threads that run it, possibly none; reason then tells why a thread
// could not be started.
std::vector<std::jthread> startThreads(unsigned count, const std::function<void()>& work, std::string& reason);

// Runs work and swallows whatever it throws: the last guard of a thread,
// out of which an exception would end the process (std::terminate).
void runGuarded(const std::function<void()>& work) noexcept;

// Inside a catch block: tells the exception being handled as the failure
// of file: "ERROR! Out of memory!" and its detail for std::bad_alloc, a
// detail line for anything else. Throws nothing.
void tellCaughtException(std::string_view file) noexcept;

}  // namespace morv
