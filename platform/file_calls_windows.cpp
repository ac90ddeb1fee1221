/*
 * Pairs a fixed table of single Windows calls with a changeable one that starts as its copy.
 */
#include "platform/file_calls_windows.h"

namespace morv::platform {

const WindowsFileCalls& systemWindowsFileCalls() {
    static const WindowsFileCalls calls{&openFile,     &renameByHandle,  &renameByName, &deleteByHandle,
                                        &deleteByName, &fileInformation, &copyOwner,    &copyDacl,
                                        &copyStreams,  &setAttributes};
    return calls;
}

WindowsFileCalls& windowsFileCalls() {
    // Copied once, on the first call; later changes stay until undone and never reach the system
    // table.
    static WindowsFileCalls calls = systemWindowsFileCalls();
    return calls;
}

}  // namespace morv::platform
