// The link check itself, on a small manual with one link of each kind that must fail.
#include <gtest/gtest.h>

#include "manual/ManualPages.h"

TEST(ManualLinkCheck, ReportsEachBrokenLinkAndNothingElse) {
    const std::vector<std::string> expected = {
        "index.html: #missing: no such anchor",
        "index.html: ../outside.html: outside the manual",
        "index.html: gone.html: no such file",
        "index.html: good.html#nowhere: no such anchor",
        "index.html: picture.png: no such file",
    };
    // The comparison is by position, so the list above stands in the byte order that BrokenLinks
    // sorts into: '#' before '.', '.' before letters.
    EXPECT_EQ(manual::BrokenLinks(SORAVEL_BROKEN_MANUAL), expected);
}

TEST(ManualLinkCheck, ReachesPagesThroughLinksOnly) {
    const std::set<std::string> expected = {"good.html", "index.html"};
    // The walk starts at good.html, so index.html can only come in through a link; gone.html,
    // though linked, is no file and stays out.
    EXPECT_EQ(manual::ReachablePages(SORAVEL_BROKEN_MANUAL, "good.html"), expected);
}

TEST(ManualLinkCheck, PageThatIsNoFileIsAnError) {
    EXPECT_THROW(manual::Page(std::string(SORAVEL_BROKEN_MANUAL) + "/gone.html"),
                 std::runtime_error);
}
