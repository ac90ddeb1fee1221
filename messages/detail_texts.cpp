/*
 * Builds the wording of detail lines and prints nothing itself. ioFailure picks a text by the step
 * that failed and, for steps where the system can give a reason, lets withReason add it from the
 * failure's systemCode. For a locked file that same field carries a wait in milliseconds, which
 * seconds puts into words.
 */
#include "messages/detail_texts.h"

#include "platform/platform.h"

namespace morv::detail {
namespace {

// A systemCode of 0 means the system gave no reason, and what stands alone. Otherwise the system's
// text comes last, after the plain words when the file is in use.
std::string withReason(const char* what, std::uint32_t systemCode) {
    std::string text = what;
    if (systemCode == 0) return text;
    // Said in plain words: the user can close the other program and run again.
    if (platform::isInUse(systemCode)) text.append(": in use by another program");
    text.append(": ").append(platform::systemErrorText(systemCode));
    return text;
}

// A wait of ms milliseconds in seconds: "10 s", "0.25 s".
std::string seconds(std::uint32_t ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: for 1050 ms, 50 becomes "1050", then "050", then
        // "05", giving "1.05 s". The loop below stops in time because the remainder is not 0, so
        // some digit is not '0'.
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text.append(".").append(fraction);
    }
    return text + " s";
}

}  // namespace

std::string atLine(std::size_t line) { return line == 0 ? std::string() : "line " + std::to_string(line) + ": "; }

// Only 1 takes the singular; 0 gives "0 things".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ioFailure(const IoFailure& failure) {
    const std::uint32_t code = failure.systemCode;
    // Without a default, a compiler that warns of unhandled enumerators can point out a new
    // IoStep; a value outside them reaches the text after the switch.
    switch (failure.step) {
    case IoStep::None: return "no failure";
    case IoStep::Open: return withReason("cannot open", code);
    case IoStep::Length: return withReason("cannot find its length", code);
    case IoStep::Empty: return "the file is empty";
    case IoStep::Memory: return "not enough memory to read it whole";
    case IoStep::Read: return withReason("cannot read", code);
    case IoStep::ShortRead: return "the file ended before its whole length was read";
    case IoStep::EmptyPath: return "the path is empty";
    case IoStep::Link: return withReason("cannot follow the symbolic link", code);
    case IoStep::NotWritable: return withReason("may not be written", code);
    case IoStep::NotRegular: return "is not a regular file";
    case IoStep::Create: return withReason("cannot create a new file in its folder", code);
    case IoStep::Write: return withReason("cannot write", code);
    case IoStep::Sync: return withReason("cannot sync to disk", code);
    case IoStep::Replace: return withReason("cannot put the new file in its place", code);
    // Here code is the time waited, not a system error, so it must not go through withReason.
    case IoStep::Locked: return "another program is writing the file (waited " + seconds(code) + " for it to finish)";
    }
    return "unknown failure";
}

const char* outOfMemory() { return "memory ran out; nothing was changed"; }

}  // namespace morv::detail
