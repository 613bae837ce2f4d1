// The user manual in the built plug-in's bundle, where the preferences dialog opens it: every
// page present and reachable from the entry page, every link resolving, the installing page
// the README's own section, and the parameter and program tables those of the effect.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "effect/SoravelParameters.h"
#include "manual/ManualPages.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::SoravelModulePath;
using testsupport::SourceDir;

namespace {

fs::path EntryPage() {
    return fs::path(SoravelModulePath()).parent_path() / "Resources" / SORAVEL_MANUAL_RESOURCE;
}

// Taken from the entry page's path, so it stays right if the resource name includes a subfolder.
std::string ManualFolder() { return EntryPage().parent_path().string(); }

// Splits at commas without trimming, so a space after a comma would become part of the name. The
// names are compared with paths relative to the manual's folder.
std::set<std::string> ManualPages() {
    std::set<std::string> pages;
    std::stringstream list(SORAVEL_MANUAL_PAGES);
    for (std::string page; std::getline(list, page, ',');) pages.insert(page);
    return pages;
}

// Page cannot be copied or moved; returning the temporary directly builds it in the caller's
// place.
manual::Page ReadPage(const std::string& name) { return manual::Page(ManualFolder() + "/" + name); }

// A number as the manual writes it: "−1" with a minus sign, as typeset.
float NumberOf(std::string text) {
    // The UTF-8 bytes of U+2212. strtof knows only the ASCII hyphen, so the sign is swapped before
    // parsing.
    const std::string minus = "\xE2\x88\x92";
    if (text.rfind(minus, 0) == 0) text = "-" + text.substr(minus.size());
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // Rejects trailing text such as "5 ms". The empty test is needed because strtof then leaves
    // end on the terminator, which would look like a full parse. The check doesn't stop the test;
    // the value parsed so far is still returned.
    EXPECT_TRUE(!text.empty() && *end == '\0') << "not a number: '" << text << "'";
    return value;
}

// The README's lines from the heading to the next heading of the same level.
std::vector<std::string> ReadmeSection(const std::string& heading) {
    std::ifstream readme(SourceDir() + "/README.md");
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(readme, line);) {
        // A "### " line doesn't match, as its third character is '#', so subsections stay in the
        // section. The heading itself is left out, and a missing file or heading gives an empty
        // list.
        if (line.rfind("## ", 0) == 0) {
            if (inside) break;
            inside = line == "## " + heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(Manual, EveryPageIsInTheBundle) {
    ASSERT_TRUE(fs::is_regular_file(EntryPage())) << EntryPage();
    // The tests below name "index.html" outright, so the entry page must have that name.
    EXPECT_EQ(EntryPage().filename(), "index.html");
    for (const std::string& page : ManualPages())
        EXPECT_TRUE(fs::is_regular_file(ManualFolder() + "/" + page)) << page;
}

TEST(Manual, EveryPageIsReachableFromTheEntryPage) {
    std::set<std::string> reached = manual::ReachablePages(ManualFolder(), "index.html");
    // Equality works both ways: a listed page that no link leads to fails, and so does a reached
    // page missing from the list.
    EXPECT_EQ(reached, ManualPages());
}

TEST(Manual, EveryLinkOfEveryPageResolves) {
    EXPECT_EQ(manual::BrokenLinks(ManualFolder()), std::vector<std::string>{});
}

TEST(Manual, InstallingPageIsTheReadmeSection) {
    const std::string heading = "Installing the plug-in for a host";
    const std::vector<std::string> section = ReadmeSection(heading);
    ASSERT_FALSE(section.empty()) << "README.md has no section '" << heading << "'";
    const manual::Page page = ReadPage("installing.html");
    EXPECT_EQ(page.Texts("//title"), std::vector<std::string>{heading});
    const std::string text = page.Texts("//body").at(0);
    // Its commands, word for word, and the words of its paragraphs in order.
    for (const std::string& line : section) {
        // Four leading spaces mark a Markdown code block. The page text has its whitespace
        // collapsed, so the line must be collapsed too before it can be found.
        if (line.rfind("    ", 0) == 0) {
            EXPECT_NE(text.find(manual::Collapsed(line)), std::string::npos) << line;
        }
    }
    // The end of the last match. Each search starts there, so words that are present but in
    // another order fail.
    size_t at = 0;
    for (const std::string& line : section) {
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Keeps what stands before the first Markdown sign: "folder*" gives "folder", while
            // "[text](target)" gives nothing and is skipped below. Words under four bytes are
            // skipped as well. Punctuation stays, so "host," must appear with its comma.
            const std::string plain = word.substr(0, word.find_first_of("`*[]("));
            if (plain.size() < 4 || plain.find_first_of("`*[]()") != std::string::npos) continue;
            const size_t found = text.find(plain, at);
            ASSERT_NE(found, std::string::npos) << "'" << plain << "' of the README's section";
            at = found + plain.size();
        }
    }
}

TEST(Manual, ParameterTableIsTheEffects) {
    const auto rows = ReadPage("sound.html").Table("Id");
    // One row more than there are parameters, for the header; parameter id is therefore in row id
    // + 1.
    ASSERT_EQ(rows.size(), size_t(kNumParams) + 1);
    const std::vector<std::string> header = {"Id", "Name", "Minimum", "Maximum", "Default"};
    // Only the first five columns are fixed; the table may have more.
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 5), header);
    for (int id = 0; id < kNumParams; ++id) {
        const auto& row = rows[size_t(id) + 1];
        const ParamInfo& info = astParamInfos[id];
        ASSERT_GE(row.size(), 5u);
        EXPECT_EQ(NumberOf(row[0]), float(id));
        EXPECT_EQ(row[1], info.name);
        // An exact comparison: the page must show enough digits to parse to the very same float,
        // as "0.1" does for 0.1f.
        EXPECT_EQ(NumberOf(row[2]), info.minValue) << info.name;
        EXPECT_EQ(NumberOf(row[3]), info.maxValue) << info.name;
        EXPECT_EQ(NumberOf(row[4]), info.defaultValue) << info.name;
    }
}

TEST(Manual, ProgramTableIsTheFactoryPrograms) {
    soravel::CompleteFactoryPresets();
    const auto rows = ReadPage("sound.html").Table("#");
    ASSERT_EQ(rows.size(), size_t(soravel::kNumFactoryPresets) + 1);
    // Two leading columns, number and name, come before the parameters, so parameter id is in
    // column id + 2.
    ASSERT_EQ(rows[0].size(), size_t(kNumParams) + 2);
    EXPECT_EQ(rows[0][1], "Name");
    for (int id = 0; id < kNumParams; ++id) EXPECT_EQ(rows[0][size_t(id) + 2], astParamInfos[id].name);
    for (int p = 0; p < soravel::kNumFactoryPresets; ++p) {
        const auto& row = rows[size_t(p) + 1];
        const soravel::FactoryPreset& preset = soravel::kFactoryPresets[p];
        // Stops the test on a row of the wrong length, before the loop below indexes up to column
        // kNumParams + 1.
        ASSERT_EQ(row.size(), size_t(kNumParams) + 2);
        EXPECT_EQ(NumberOf(row[0]), float(p));
        EXPECT_EQ(row[1], preset.name);
        for (int id = 0; id < kNumParams; ++id)
            EXPECT_EQ(NumberOf(row[size_t(id) + 2]), preset.values[id])
                << preset.name << ", " << astParamInfos[id].name;
    }
}
