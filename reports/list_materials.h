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
    std::string commandWord;  // as typed, for details about the whole listing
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

}  // namespace morv
