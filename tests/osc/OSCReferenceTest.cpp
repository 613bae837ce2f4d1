// docs/osc.md against the server: the reference lists every built-in address, in the order
// the server compares them, and describes each one.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "osc/OSCServer.h"
#include "support/TestSupport.h"

namespace {

struct Reference {
    std::vector<std::string> table;     // rows of the table under "## Addresses"
    std::vector<std::string> sections;  // "### `/address` …" headings
};

Reference Read(const std::string& path) {
    Reference reference;
    std::ifstream in(path);
    const std::regex row(R"(^\| `(/[^`]*)` \|)");
    const std::regex heading(R"(^### `(/[^`]*)`)");
    bool inAddresses = false;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) inAddresses = line == "## Addresses";
        if (!inAddresses) continue;
        if (std::regex_search(line, match, row)) reference.table.push_back(match[1]);
        if (std::regex_search(line, match, heading)) reference.sections.push_back(match[1]);
    }
    return reference;
}

TEST(OSCReference, ListsAndDescribesEveryAddressOfTheServer) {
    const std::string path = testsupport::SourceDir() + "/docs/osc.md";
    const Reference reference = Read(path);
    const std::vector<std::string> server = Wz::OSCServer::BuiltInAddresses();
    ASSERT_FALSE(server.empty());
    EXPECT_EQ(reference.table, server) << path << ": the table of addresses";
    EXPECT_EQ(reference.sections, server) << path << ": the sections describing them";
}

}  // namespace
