// The console window a program started from Explorer gets for itself, and
// that closes the moment the program ends.
#pragma once

namespace morv::platform {

// True when the process's console was opened for it alone (Windows: it is the
// console's only process, as when a file is dropped on the program in
// Explorer). False on POSIX systems, and when the process has no console or
// shares it with a shell.
bool consoleIsOwnWindow();

// Asks on standard error for a key and waits until one is pressed on the
// console, so that its window can be read before it closes. Returns at once,
// asking nothing, when standard input is not a console that can be read.
void waitForKeyBeforeClosing();

}  // namespace morv::platform
