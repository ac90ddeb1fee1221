// The manual page documents every option the tool itself names: each command
// and option that the help prints, and each of the usage text, has an entry
// of its own in the page's OPTIONS section; and each option's entry names
// the commands that take it, as the command table gives them.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "tests/support/test_files.h"

namespace morv {
namespace {

// The words of text that begin with a dash and a letter ("-j", "--dry-run").
std::set<std::string> optionsIn(const std::string& text) {
    std::set<std::string> options;
    const std::regex option(R"((^|[\s\[|])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2].str());
    return options;
}

// The options named in the tag lines (the line after each .TP) of the OPTIONS
// section, with roff's escaped dashes as plain ones.
std::set<std::string> documentedOptions(const std::string& page) {
    std::set<std::string> options;
    std::istringstream lines(page);
    std::string line;
    bool inOptions = false;
    bool tagNext = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
            continue;
        }
        if (!inOptions) continue;
        if (tagNext) {
            std::string plain;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\-") == 0) ++i;
                plain += line[i];
            }
            for (const std::string& o : optionsIn(plain)) options.insert(o);
        }
        tagNext = line.rfind(".TP", 0) == 0;
    }
    return options;
}

TEST(ManualPage, HasAnEntryForEveryOptionOfTheHelpAndTheUsageText) {
    const std::string page = testing::readText(std::string(MORV_SOURCE_DIR) + "/docs/morvMaterials.1");
    const std::set<std::string> documented = documentedOptions(page);

    const testing::ToolRun help = testing::runTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const testing::ToolRun usage = testing::runTool({});
    ASSERT_EQ(usage.exitCode, 0);
    std::set<std::string> named = optionsIn(help.output);
    for (const std::string& option : optionsIn(usage.output)) named.insert(option);
    // The help names these in its own words; the test must see them.
    for (const char* option :
         {"-getMaterial", "-applyMaterials", "-replaceNames", "--dry-run", "--version", "--help", "-h"})
        ASSERT_TRUE(named.count(option)) << option << " not found in the help:\n" << help.output;
    named.insert("-version");  // answered like --version, not named by the help

    for (const std::string& option : named)
        EXPECT_TRUE(documented.count(option)) << option << " has no entry in the OPTIONS section";
}

// roff's escaped dashes as plain ones.
std::string plainDashes(const std::string& line) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) ++i;
        plain += line[i];
    }
    return plain;
}

// An entry of the OPTIONS section: the options its tag names, and the
// commands its list names (the parenthesis right after the tag).
struct OptionEntry {
    std::string tag;
    bool ofCommand = false;  // a command's own entry: its tag begins with its word
    std::set<std::string> options;
    std::set<std::string> commands;
};

std::vector<OptionEntry> optionEntries(const std::string& page) {
    std::set<std::string> words;
    for (const Command& command : commandTable()) words.insert(std::string(command.word));
    std::vector<OptionEntry> entries;
    std::istringstream lines(page);
    std::string line;
    bool inOptions = false;
    enum { Other, Tag, List, InList } at = Other;
    int depth = 0;  // the entries inside an entry (.RS) tell values, not options
    while (std::getline(lines, line)) {
        if (line.rfind(".RS", 0) == 0) ++depth;
        if (line.rfind(".RE", 0) == 0) --depth;
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
            at = Other;
            continue;
        }
        if (!inOptions) continue;
        const std::string plain = plainDashes(line);
        if (at == Tag) {
            std::smatch first;
            const bool named = std::regex_search(plain, first, std::regex(R"(--?[A-Za-z][A-Za-z0-9-]*)"));
            entries.push_back({plain, named && words.count(first.str()) > 0, optionsIn(plain), {}});
            at = List;
            continue;
        }
        if (at == List) at = plain.rfind(".RB (", 0) == 0 || plain.rfind("(", 0) == 0 ? InList : Other;
        if (at == InList) {
            for (const std::string& word : optionsIn(plain))
                if (words.count(word)) entries.back().commands.insert(word);
            if (plain.find(')') != std::string::npos) at = Other;
        }
        if (line.rfind(".TP", 0) == 0 && depth == 0) at = Tag;
    }
    return entries;
}

// The spellings the help shows: "-j" (the first short name) and "--jobs".
std::vector<std::string> spellingsOf(const OptionRule& rule) {
    std::vector<std::string> spellings;
    if (!rule.shortNames.empty()) spellings.push_back(std::string("-") + rule.shortNames[0]);
    if (!rule.longName.empty()) spellings.push_back(std::string("--").append(rule.longName));
    return spellings;
}

TEST(ManualPage, ListsEachOptionUnderTheCommandsTheTableGivesIt) {
    const std::vector<OptionEntry> entries =
        optionEntries(testing::readText(std::string(MORV_SOURCE_DIR) + "/docs/morvMaterials.1"));
    // The table's options, each with the commands that take it.
    std::map<std::string, std::set<std::string>> takenBy;
    for (const Command& command : commandTable())
        for (const OptionRule& rule : command.options)
            for (const std::string& spelling : spellingsOf(rule)) takenBy[spelling].insert(std::string(command.word));
    ASSERT_FALSE(takenBy.empty());

    std::map<std::string, std::set<std::string>> listedFor;
    for (const OptionEntry& entry : entries) {
        if (entry.ofCommand) continue;
        bool ofTheTable = false;  // not the tool's own words (--help, --version)
        for (const std::string& option : entry.options) ofTheTable = ofTheTable || takenBy.count(option) > 0;
        if (!ofTheTable) continue;
        EXPECT_FALSE(entry.commands.empty()) << entry.tag << ": its entry names no command";
        for (const std::string& option : entry.options) {
            for (const std::string& command : entry.commands) {
                EXPECT_TRUE(takenBy[option].count(command)) << entry.tag << ": " << command << " takes no " << option;
                listedFor[option].insert(command);
            }
        }
    }
    for (const auto& [option, commands] : takenBy)
        for (const std::string& command : commands)
            EXPECT_TRUE(listedFor[option].count(command)) << option << " of " << command << " has no entry naming it";
}

}  // namespace
}  // namespace morv
