// The draw calls of a renderer as a function of its records' visibility flags.
#include <gtest/gtest.h>

#include <vector>

#include "gui/QuadRuns.h"

namespace {

using Wz::QuadRun;

// A run is {first index, count}, so flags 0 1 1 0 0 1 give {1, 2} and {5, 1}. No flags, or only
// hidden quads, give no runs at all.
TEST(QuadRuns, ConsecutiveVisibleQuadsShareOneCallAndHiddenOnesAreSkipped) {
    const struct {
        std::vector<uint8_t> visible;
        std::vector<QuadRun> runs;
    } cases[] = {
        {{}, {}},
        {{0, 0, 0}, {}},
        {{1}, {{0, 1}}},
        {{1, 1, 1, 1}, {{0, 4}}},
        {{1, 0, 1, 0, 1}, {{0, 1}, {2, 1}, {4, 1}}},
        {{0, 1, 1, 0, 0, 1}, {{1, 2}, {5, 1}}},
        {{1, 1, 0, 1, 1, 1, 0}, {{0, 2}, {3, 3}}},
    };
    std::vector<QuadRun> runs = {{7, 7}};  // whatever was there before goes
    for (const auto& c : cases) {
        // The same vector goes through all the cases, so each call has to replace the runs left by
        // the one before.
        Wz::VisibleRuns(c.visible, runs);
        EXPECT_EQ(runs, c.runs) << "case of " << c.visible.size() << " flags";
    }
}

TEST(QuadRuns, HidingEveryOtherQuadSplitsTheRunAndShowingThemRestoresIt) {
    std::vector<uint8_t> visible(19, 1);
    std::vector<QuadRun> runs;
    Wz::VisibleRuns(visible, runs);
    ASSERT_EQ(runs, (std::vector<QuadRun>{{0, 19}}));
    // Odd indices 1 to 17 are hidden; the ten even ones, 0 to 18, have no visible neighbour, hence
    // ten runs of one starting at 2 * i.
    for (size_t i = 1; i < visible.size(); i += 2) visible[i] = 0;
    Wz::VisibleRuns(visible, runs);
    EXPECT_EQ(runs.size(), 10u);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], (QuadRun{int(2 * i), 1}));
    for (auto& v : visible) v = 1;
    Wz::VisibleRuns(visible, runs);
    EXPECT_EQ(runs, (std::vector<QuadRun>{{0, 19}}));
}

}  // namespace
