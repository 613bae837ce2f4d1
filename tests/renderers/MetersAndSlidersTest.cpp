// Level meters and slider thumbs as their renderers draw them: the meter strip revealed as far
// as the level reaches (full above 1, empty below 0), the thumbs placed along their tracks and
// mirrored top to bottom against the image file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "RenderersTestSupport.h"
#include "adaptor/Preferences.h"

namespace {

using namespace rendererstest;

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
}

// Rows of the box whose every pixel is near the colour.
int RowsOf(const Picture& picture, uint32_t colour, int x0, int y0, int x1, int y1) {
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        bool all = true;
        for (int x = x0; x < x1 && all; ++x) all = Near(picture.At(x, y), colour);
        rows += all;
    }
    return rows;
}

constexpr uint32_t kStrip = 0x00FF00;  // the test's meter image
constexpr uint32_t kDark = 0x1A1A1A;   // the meter's box, (0.1, 0.1, 0.1)

class MetersAndSliders : public RenderersTest {};

TEST_F(MetersAndSliders, AMeterShowsItsStripUpToItsLevelFullAboveOneEmptyBelowZero) {
    SetPrefInt(kPrefEnableEyeCandy, 0);
    Open();
    const struct {
        float level;
        int greenRows;
    } cases[] = {{1.5f, kMeterH}, {-0.2f, 0}, {0.5f, kMeterH / 2}, {1.0f, kMeterH}, {0.0f, 0}, {0.25f, kMeterH / 4}};
    for (size_t i = 0; i + 1 < std::size(cases); i += 2) {
        SetLevel(kLevelA, cases[i].level);
        SetLevel(kLevelB, cases[i + 1].level);
        const Picture picture = Settled();
        const int xs[2] = {kMeterAX, kMeterBX};
        for (int m = 0; m < 2; ++m) {
            const auto& c = cases[i + size_t(m)];
            const int x0 = xs[m], x1 = x0 + kMeterW;
            EXPECT_EQ(RowsOf(picture, kStrip, x0, kMeterY, x1, kMeterY + c.greenRows), c.greenRows)
                << "level " << c.level << ": the strip from the bottom";
            EXPECT_EQ(RowsOf(picture, kDark, x0, kMeterY + c.greenRows, x1, kMeterY + kMeterH),
                      kMeterH - c.greenRows)
                << "level " << c.level << ": the dark box above it";
            EXPECT_EQ(RowsOf(picture, kStrip, x0, kMeterY - 8, x1, kMeterY), 0) << "level " << c.level << ": below";
            EXPECT_EQ(RowsOf(picture, kStrip, x0, kMeterY + kMeterH, x1, kMeterY + kMeterH + 4), 0)
                << "level " << c.level << ": above";
        }
        Save(picture, "meters-" + std::to_string(i));
    }
}

TEST_F(MetersAndSliders, ThumbsRunAlongTheirTracksShownMirroredTopToBottom) {
    SetPrefInt(kPrefEnableEyeCandy, 0);
    Open();
    // The test's thumb image: the top half of the file red, the bottom half yellow.
    constexpr uint32_t kTop = 0xDC3C28, kBottom = 0xDCC828;
    const struct {
        int parameter;
        float value;
        float x, y;  // where the thumb's centre goes
    } cases[] = {
        {3, 0.5f, 200, 150 + 50 - 4},  {3, 0.0f, 200, 150 - 4}, {3, 1.0f, 200, 150 + 100 - 4},
        {4, 0.5f, 230 + 30 - 8, 230},  {4, 0.0f, 230 - 8, 230}, {4, 1.0f, 230 + 60 - 8, 230},
    };
    for (const auto& c : cases) {
        HostSets(c.parameter, c.value);
        const Picture picture = Settled();
        const std::string what = "parameter " + std::to_string(c.parameter) + " at " + std::to_string(c.value);
        const int x = int(c.x), y = int(c.y);
        EXPECT_TRUE(Near(picture.At(x - 10, y + 4), kBottom)) << what << std::hex << " " << picture.At(x - 10, y + 4);
        EXPECT_TRUE(Near(picture.At(x + 10, y - 5), kTop)) << what << std::hex << " " << picture.At(x + 10, y - 5);
        EXPECT_FALSE(Near(picture.At(x, y + 11), kBottom)) << what << ": above the thumb";
        EXPECT_FALSE(Near(picture.At(x + 19, y), kTop)) << what << ": beside the thumb";
        Save(picture, "thumb-" + what);
    }
}

}  // namespace
