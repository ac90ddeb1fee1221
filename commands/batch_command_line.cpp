/*
 * Turns the words of a batch command line into BatchOptions, reading left to right: the command
 * word, an optional thread count, then the paths. Each step fills options as it succeeds, so after
 * a false return they may be half filled. Every refusal prints one detail first.
 */
#include "commands/batch_command_line.h"

#include <charconv>
#include <string_view>
#include <thread>

#include "io/console.h"
#include "io/detail_texts.h"
#include "io/message_texts.h"
#include "model/ascii.h"

namespace morv {
namespace {

constexpr unsigned maxThreads = 256;

unsigned machineCores() {
    // The library returns 0 when it cannot tell the number of cores; one thread still does the
    // work.
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return 1;
    return cores < maxThreads ? cores : maxThreads;
}

// Returns false unless text is a whole decimal number from 1 to maxThreads.
bool readThreadCount(std::string_view text, unsigned& threads) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "8x" parses as 8 but stops before the x. "0",
    // "257" and "-1" are refused too, and threads then keeps its value.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxThreads) return false;
    threads = value;
    return true;
}

}  // namespace

std::optional<BatchCommand> batchCommandNamed(const char* word) {
    if (equalsIgnoringAsciiCase(word, "-getMaterials")) return BatchCommand::GetMaterials;
    if (equalsIgnoringAsciiCase(word, "-applyMaterials")) return BatchCommand::ApplyMaterials;
    return std::nullopt;
}

bool parseBatchCommandLine(int argc, char** argv, BatchOptions& options) {
    const std::optional<BatchCommand> command = argc >= 2 ? batchCommandNamed(argv[1]) : std::nullopt;
    if (!command) {
        detailMessage(argc >= 2 ? argv[1] : "morvMaterials", detail::batchUsage);
        return false;
    }
    options.command = *command;
    options.commandWord = argv[1];
    options.threads = machineCores();
    int next = 2;
    // With "-j 4 a b", next moves from 2 to 4 and the paths are a and b.
    if (next < argc && equalsIgnoringAsciiCase(argv[next], "-j")) {
        if (next + 1 >= argc || !readThreadCount(argv[next + 1], options.threads)) {
            detailMessage(argv[1], detail::badThreadCount);
            return false;
        }
        next += 2;
    }
    if (next >= argc) {
        detailMessage(argv[1], detail::batchUsage);
        return false;
    }
    options.paths.assign(argv + next, argv + argc);
    return true;
}

}  // namespace morv
