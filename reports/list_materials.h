// The "-listMaterials" command: every material of every mesh of files and
// folders, as CSV or JSON lines on standard output, in walk order.
//   morvMaterials -listMaterials [--format csv|jsonl|html] [--bom] [-j N] [--] <path>...
#pragma once

#include <string>
#include <vector>

#include "common/command_result.h"
#include "reports/material_listing.h"

namespace morv {

struct ListOptions {
    std::string commandWord = "-listMaterials";  // as typed, for details about the whole listing
    ListFormat format = ListFormat::Csv;
    bool bom = false;  // the CSV listing begins with a UTF-8 byte-order mark
    unsigned threads = 1;
    std::vector<std::string> paths;  // as typed, in order
};

// Lists the meshes that paths lead to (as the batch commands find them),
// reading them on options.threads threads; the output is the same bytes
// whatever their number. A mesh that cannot be read gets its detail lines on
// standard error and no rows. Nothing is written to any file.
// Returns Clean when every mesh found was listed and standard output took
// everything; Problems when a mesh or path could not be read, no mesh was
// found, or standard output failed (after a detail line).
ReportResult listMaterials(const ListOptions& options);

// The whole command: reads the command line strictly (argv[1] is the command
// word) and runs it. UnusableCommandLine, after a detail line, when it
// cannot be used; nothing is read then.
ReportResult runListMaterialsCommand(int argc, char** argv);

}  // namespace morv
