#include "platform/console_window.h"

namespace morv::platform {

// A terminal outlives the programs run in it.
bool consoleIsOwnWindow() { return false; }

void waitForKeyBeforeClosing() {}

}  // namespace morv::platform
