// The manual page documents every option the tool itself names: each command
// and option that the help prints, and each of the usage text, has an entry
// of its own in the page's OPTIONS section.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace morv
