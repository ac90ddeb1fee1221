// Everything that differs between POSIX systems and Windows, by concern:
// the files (platform/files.h), the process and its signals
// (platform/process.h) and the standard streams and command line
// (platform/console.h). Include the one a file needs; this header gives all
// three.
#pragma once

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
