// The command line of the batch commands:
//   morvMaterials -getMaterials [-j N] [--] <path>...
//   morvMaterials -applyMaterials [-j N] [--] <path>...
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morv {

enum class BatchCommand { GetMaterials, ApplyMaterials };

struct BatchOptions {
    BatchCommand command = BatchCommand::GetMaterials;
    std::string commandWord;  // as typed, for details about the whole batch
    unsigned threads = 1;
    std::vector<std::string> paths;  // as typed, in order
};

// The batch command that word names (letter case ignored), if any.
std::optional<BatchCommand> batchCommandNamed(const char* word);

// Reads argv[2] on, strictly (see command_line_options.h): the option
// "-j N" (also -jN, -J N, --jobs N, --jobs=N) anywhere before "--", and one
// or more paths. Without -j the threads are the machine's cores.
// Returns true when options is filled; false when the line is unusable,
// after a detail on standard error saying why.
bool parseBatchCommandLine(int argc, char** argv, BatchOptions& options);

}  // namespace morv
