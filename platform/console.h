// The standard streams and the command line as the system gives them: binary
// standard input and output, the arguments in UTF-8, streams prepared at
// start-up, terminals. One implementation in platform_posix.cpp and one in
// platform_windows.cpp.
#pragma once

#include <cstdio>

namespace morv::platform {

// Standard input, switched to binary mode where the system has text modes.
std::FILE* binaryStandardInput();

// Standard output, likewise: data written there keeps its bytes.
std::FILE* binaryStandardOutput();

// The command line's words in UTF-8: on Windows decoded from the wide
// command line (whatever code page the process has), on POSIX systems the
// words main was given as they are. Sets count to their number.
char** utf8Arguments(int& count, char** words);

// Called once at start-up. A closed standard output (the reader of a pipe
// gone) then only fails the writes to it instead of ending the process by
// SIGPIPE; a standard descriptor that was closed is opened on the null
// device, so that no file the tool opens can take its number. On Windows a
// console that standard output or standard error writes to shows UTF-8
// until the process ends.
void prepareStandardStreams();

// True when standard output was closed as the process started (and
// prepareStandardStreams put the null device in its place): a text meant
// for it would reach no one.
bool standardOutputClosedAtStart();

// True when stream is a terminal (for progress that only a person reads).
bool isTerminal(std::FILE* stream);

}  // namespace morv::platform
