/*
 * Turns a ZipProblem into one line of text, choosing by its result which of the other fields to
 * print.
 */
#include "archive/zip_problem.h"

namespace morv::zip {

std::string zipProblemText(const ZipProblem& problem) {
    const auto n = [](std::uint64_t value) { return std::to_string(value); };
    switch (problem.result) {
    case ZipResult::Read: return "read";
    case ZipResult::Encrypted: return "member is encrypted (not read)";
    case ZipResult::UnknownMethod:
        return "member is compressed by method " + n(problem.value) + " (only stored and deflate are read)";
    case ZipResult::TooLarge:
        return "zip bomb refused: " + std::string(problem.what) + ": " + n(problem.value) + " bytes where at most " +
               n(problem.allowed) + " can be";
    case ZipResult::Unreadable: return "archive could not be read at offset " + n(problem.offset);
    // Leaves the switch for the longer text built below.
    case ZipResult::Damaged: break;
    }
    std::string text = "damaged archive: " + std::string(problem.what) + " at offset " + n(problem.offset);
    // Both are 0 when a check had no bound to report, such as a wrong signature; a count of 3
    // against 2 adds "(3 where the archive allows 2)".
    if (problem.value != 0 || problem.allowed != 0)
        text += " (" + n(problem.value) + " where the archive allows " + n(problem.allowed) + ")";
    return text;
}

}  // namespace morv::zip
