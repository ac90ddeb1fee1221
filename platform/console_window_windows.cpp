/*
 * Tells whether the console belongs to this process alone, and waits on its raw input events for a
 * key.
 */
#include "platform/console_window.h"

#include <cstdio>
#include <string_view>

#include <windows.h>

#include "platform/files.h"

namespace morv::platform {

bool consoleIsOwnWindow() {
    // Two slots suffice: a larger count is still returned, and 0 means failure, as without a
    // console.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKeyBeforeClosing() {
    // Standard input redirected from a file or pipe has no keys to wait for.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &mode)) return;
    constexpr std::string_view prompt = "Press a key to close this window.\n";
    platform::writeStream(stderr, prompt.data(), prompt.size());
    platform::flushStream(stderr);
    // Drops keys typed earlier, which would end the wait at once.
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
        // Key releases, mouse and resize events are read past.
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

}  // namespace morv::platform
