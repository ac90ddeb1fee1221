// Names on report lines: the tool's one escaping of names, from the messages
// layer (messages/printable_name.h).
#pragma once

#include "messages/printable_name.h"
