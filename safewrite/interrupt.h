// What an interrupt does: SIGINT, SIGTERM and SIGHUP on POSIX systems;
// Ctrl+C, Ctrl+Break and closing the console on Windows.
//
// Temporary files that must not outlive the process are tracked here. A
// single-file command removes them and then ends by the same signal (status
// 128 + signal number as a shell sees it). A batch instead notes the
// interrupt, lets its work in flight finish or roll back, and ends itself.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace morv::interrupt {

// How many temporaries can be tracked at once (see track). A batch sizes
// the meshes it keeps on their way from it.
inline constexpr int trackedSlots = 4096;

enum class Response {
    RemoveTemporariesAndEnd,  // at once, from the handler
    FinishWork,               // the handler only notes it; see requested()
};

// Installs the handlers. Call once, before any temporary is created.
void install(Response response);

// Registers the file name in folder as a temporary to remove on an
// interrupt. The folder must stay open until the slot is untracked. Returns
// a slot for untrack; nothing when no slot is free (the file is then not
// tracked).
std::optional<int> track(const platform::Folder& folder, const std::string& name);

// Holds interrupts back for its lifetime, so that none can come in between
// creating a temporary and tracking it, nor cut off a file rewritten in
// place half way; one that came meanwhile is handled when the hold ends.
// Holds the calling thread's interrupts only: meant for the single-file
// commands, whose one thread receives them. Holds nest: the outermost one
// of a thread holds and lets go.
class HeldBack {
public:
    HeldBack();
    ~HeldBack();
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;
};

// Stops tracking a slot from track (after the file was renamed or removed);
// does nothing for no slot.
void untrack(std::optional<int> slot);

// True once an interrupt has come in (with Response::FinishWork).
bool requested();

// Removes every tracked temporary and ends the process by the interrupt
// that came in. Returns only when none came in.
void endIfRequested();

}  // namespace morv::interrupt
