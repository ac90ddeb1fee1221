/*
 * Holds a constant table of the platform's functions and a changeable copy, each built on first
 * use.
 */
#include "platform/file_calls.h"

namespace morv::platform {

const FileCalls& systemFileCalls() {
    // Entries match the fields of FileCalls by position, so both orders must change together.
    static const FileCalls calls{&openFolder,     &createInFolder, &keepHandleOf,   &streamOver,    &openInFolder,
                                 &takeIdentityOf, &syncToDisk,     &readSome,       &writeAll,      &seekToStart,
                                 &setLength,      &syncFile,       &renameInFolder, &removeInFolder};
    return calls;
}

FileCalls& fileCalls() {
    static FileCalls calls = systemFileCalls();
    return calls;
}

}  // namespace morv::platform
