// The help the tool prints for "--help", "-h" and "/?" (every command), and
// for "COMMAND --help" (that command alone). The README and the manual page
// say the same in more words.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// The help that a command line (argv[1] on) asks for, if any:
//  - the whole help (every command with its options, the text's naming
//    rule, drag and drop, the exit statuses of both families and where to
//    read more) when the first word is "--help", "-h" or "/?";
//  - a command's own help for "COMMAND --help" or "COMMAND -h": for the
//    commands on many meshes that word anywhere before "--" (an option's
//    value of exactly that word counts too); for the single-file commands,
//    which take their two paths as typed, only as the one word after the
//    command.
// Words are matched without regard to ASCII letter case.
std::optional<std::string> helpAskedFor(std::span<char* const> arguments);

// Every command word the help tells, in its order, and the help's and the
// version's own words ("--help", "--version").
std::vector<std::string_view> commandWords();

}  // namespace morv
