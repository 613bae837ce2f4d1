// The text fields under real X input (and the keys a host hands over with effEditKeyDown):
// typing "-12.5" and return, the rules for "-", "." and the sixteenth character, a letter
// passed on to the host, backspace, the value limited to the parameter's range, the field
// backspaced to empty that shows the value again, the format used for numbers only and a bad
// format ignored, the labelled field's inner quad while focused and while editing, and where
// the labels lie.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>

#include "ControlsTestSupport.h"
#include "gui/Font.h"
#include "platform/vst/AEffect.h"

namespace {

using namespace controlstest;
using guitest::Matching;

// "offset": a TextField on a decibel parameter -24..24 with "%.2f", 800..900 x 400..420.
constexpr int kOffset = 10;
constexpr float kOffsetX = 850, kOffsetY = 410;
// "rate": a LabelledTextField (label below) on a hertz parameter 0.05..20 with "%.1f",
// 800..900 x 340..360.
constexpr int kRate = 11;
constexpr float kRateX = 850, kRateY = 350;

class TextFieldTest : public ControlsTest {
protected:
    // Clicks the field, moves the pointer off the editor (without a window manager keys
    // follow the pointer otherwise) and checks that the focus went to the editor.
    void Focus(int index, float x, float y) {
        Click(x, y);
        ASSERT_TRUE(IdleUntilEdits(index));
        Xdotool({"mousemove", "1300", "100"});
        for (int i = 0; i < 3; ++i) effect->Idle();
        ASSERT_EQ(Xdotool({"getwindowfocus"}), std::to_string(child));
        log.Clear();
    }
    // The texts the field showed ("field <name> <text>" lines), once the last is text.
    std::vector<std::string> TextsUntil(const std::string& name, const std::string& text) {
        const std::string line = "field " + name + " " + text;
        EXPECT_TRUE(effect->IdleUntil(log, [&](const auto& l) {
            const auto texts = Matching(l, "field " + name + " ");
            return !texts.empty() && texts.back() == line;
        })) << "no " << line;
        std::vector<std::string> texts;
        for (const std::string& l : Matching(log.Lines(), "field " + name + " "))
            texts.push_back(l.substr(l.find(' ', 6) + 1));
        return texts;
    }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        Xdotool(args);
    }
    // One key at a time, each followed by the text the field then shows (a frame shows the
    // text of the moment, so faster keys may skip one).
    void TypeShowing(const std::string& name, const std::vector<std::pair<std::string, std::string>>& steps) {
        for (const auto& [key, text] : steps) {
            Keys({key});
            TextsUntil(name, text);
        }
    }
};

TEST_F(TextFieldTest, TypingAMinusDigitsAndAPointThenReturnSetsTheValue) {
    Focus(kOffset, kOffsetX, kOffsetY);
    TypeShowing("offset", {{"minus", "-"}, {"1", "-1"}, {"2", "-12"}, {"period", "-12."}, {"5", "-12.5"}});
    Keys({"Return"});
    ASSERT_TRUE(IdleUntilEdits(kOffset));
    EXPECT_EQ(Automated(log.Lines(), kOffset), std::vector<float>{0.2396f});
    EXPECT_NEAR(Normalised(kOffset), (-12.5f + 24) / 48, 1e-6);
    // The field shows the value again, in its format.
    TextsUntil("offset", "-12.50");
}

TEST_F(TextFieldTest, ALaterMinusASecondPointAndTheSixteenthCharacterAreDropped) {
    Focus(kOffset, kOffsetX, kOffsetY);
    Keys({"1", "minus", "period", "period", "5", "minus"});
    TextsUntil("offset", "1.5");
    Keys({"KP_Enter"});  // applies as return does
    ASSERT_TRUE(IdleUntilEdits(kOffset));
    const std::vector<float> told = Automated(log.Lines(), kOffset);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NEAR(told[0], (1.5f + 24) / 48, 1e-4);
    TextsUntil("offset", "1.50");

    Focus(kOffset, kOffsetX, kOffsetY);
    Keys({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "2", "3", "4", "5", "6"});
    for (const std::string& t : TextsUntil("offset", "123456789012345")) EXPECT_LE(t.size(), 15u) << t;
    // Far above the range: the top is taken.
    Keys({"Return"});
    ASSERT_TRUE(IdleUntilEdits(kOffset));
    EXPECT_EQ(Automated(log.Lines(), kOffset), std::vector<float>{1.0f});
}

TEST_F(TextFieldTest, BackspaceRemovesTheLastCharacterAndALetterGoesOnToTheHost) {
    Focus(kOffset, kOffsetX, kOffsetY);
    TypeShowing("offset", {{"7", "7"}, {"5", "75"}, {"BackSpace", "7"}});
    Keys({"a", "3"});
    TextsUntil("offset", "73");
    std::vector<std::pair<KeySym, bool>> atHost;
    ASSERT_TRUE(effect->IdleUntil(log, [&](const auto&) {
        for (const auto& key : parent->TakeKeyPresses()) atHost.push_back(key);
        return !atHost.empty();
    }));
    EXPECT_EQ(atHost, (std::vector<std::pair<KeySym, bool>>{{XK_a, true}}));
}

TEST_F(TextFieldTest, KeysThatTypeNothingLeaveTheShownValueAlone) {
    Focus(kOffset, kOffsetX, kOffsetY);
    Keys({"a", "Return", "KP_Enter"});
    std::vector<std::pair<KeySym, bool>> atHost;
    ASSERT_TRUE(effect->IdleUntil(log, [&](const auto&) {
        for (const auto& key : parent->TakeKeyPresses()) atHost.push_back(key);
        return !atHost.empty();
    }));
    ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
    EXPECT_TRUE(Matching(log.Lines(), "field offset").empty()) << "the text changed";
    EXPECT_TRUE(Automated(log.Lines(), kOffset).empty()) << "the shown value was applied";
}

TEST_F(TextFieldTest, AValueOutsideTheRangeReachesTheHostAsTheNearestEnd) {
    const struct {
        std::vector<std::string> keys;
        float normalised;
    } cases[] = {{{"minus", "5"}, 0.0f}, {{"0"}, 0.0f}, {{"4", "0"}, 1.0f}};
    for (const auto& c : cases) {
        Focus(kRate, kRateX, kRateY);
        Keys(c.keys);
        Keys({"Return"});
        ASSERT_TRUE(IdleUntilEdits(kRate));
        EXPECT_EQ(Automated(log.Lines(), kRate), std::vector<float>{c.normalised}) << c.keys[0];
        Settle();
    }
}

TEST_F(TextFieldTest, AFieldBackspacedToEmptyShowsTheValueAgainWhenTheFocusLeaves) {
    Focus(kOffset, kOffsetX, kOffsetY);
    TypeShowing("offset", {{"7", "7"}, {"BackSpace", ""}});
    Click(990, 490);  // nothing there: the focus leaves the field
    TextsUntil("offset", "0.00");
    EXPECT_TRUE(Automated(log.Lines(), kOffset).empty());
}

TEST_F(TextFieldTest, TheFormatIsForNumbersNotNamedValuesAndABadOneIsIgnored) {
    // The Boolean shows its name, the level its display text since "%s%f" is no format for
    // a number, the decibels go through "%.2f".
    HostSets(1, 1);
    EXPECT_EQ(TextsUntil("named", "On"), std::vector<std::string>{"On"});
    HostSets(4, 0.5f);
    EXPECT_EQ(TextsUntil("bad", "0.500"), std::vector<std::string>{"0.500"});
    HostSets(kOffset, 0.75f);
    EXPECT_EQ(TextsUntil("offset", "12.00"), std::vector<std::string>{"12.00"});
}

TEST_F(TextFieldTest, KeysTheHostHandsOverReachTheFocusedField) {
    AEffect* e = effect->Plugin().effect();
    auto keyDown = [&](int character, int virt) { return e->dispatcher(e, effEditKeyDown, character, virt, nullptr, 0); };
    EXPECT_EQ(keyDown('4', 0), 0) << "no field has the focus";
    Focus(kOffset, kOffsetX, kOffsetY);
    EXPECT_EQ(keyDown('q', 0), 0) << "a letter is the host's";
    const struct {
        int character, virt;
        const char* text;
    } steps[] = {{0, VKEY_SUBTRACT, "-"}, {'4', 0, "-4"}, {0, VKEY_NUMPAD0 + 2, "-42"},
                 {0, VKEY_BACK, "-4"},    {0, VKEY_NUMPAD0 + 8, "-48"}};
    for (const auto& step : steps) {
        EXPECT_EQ(keyDown(step.character, step.virt), 1) << step.text;
        TextsUntil("offset", step.text);
    }
    EXPECT_EQ(keyDown(0, VKEY_RETURN), 1);
    EXPECT_EQ(Automated(log.Lines(), kOffset), std::vector<float>{0.0f});
}

TEST_F(TextFieldTest, TheLabelledFieldsInnerQuadShowsTheFocusAndTheEditing) {
    // Left of the text: inside the 1-pixel ring, and on it.
    const int x = 810, y = 350;
    auto pixel = [&] {
        EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
        EXPECT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
        const guitest::Picture p(display->Get(), child);
        return std::make_pair(p.At(x, y), p.At(800, 340));
    };
    EXPECT_EQ(pixel(), std::make_pair(0xCCCCD9u, 0xCCCCD9u));
    Focus(kRate, kRateX, kRateY);
    EXPECT_EQ(pixel(), std::make_pair(0xCCFFCCu, 0xCCCCD9u));
    Keys({"3"});
    TextsUntil("rate", "3");
    EXPECT_EQ(pixel(), std::make_pair(0xFFCCCCu, 0xCCCCD9u));
    Click(990, 490);
    EXPECT_EQ(pixel(), std::make_pair(0xCCCCD9u, 0xCCCCD9u));
}

TEST_F(TextFieldTest, TheLabelsLieBelowTheFieldOrInItsLeftHalf) {
    ASSERT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), child));
    const guitest::Picture p(display->Get(), child);
    // The label's box: (0.1, 0.1, 0.15) at 0.7 over the black label layer; the field's plate.
    constexpr uint32_t kBox = 0x12121B, kPlate = 0xCCCCD9;

    // "Depth", left of "depth" (800..950 x 200..220): the box fills the left half, the plate
    // the right one.
    EXPECT_EQ(p.At(800, 219), kBox);
    EXPECT_EQ(p.At(874, 200), kBox);
    EXPECT_EQ(p.At(875, 210), kPlate);
    EXPECT_EQ(p.At(799, 210), 0u);
    EXPECT_EQ(p.At(850, 220), 0u);
    EXPECT_EQ(p.At(850, 199), 0u);

    // "Rate", below "rate" (800..900 x 340..360, its box reaching down to 330): centred on the
    // field, from 3 below the text's line to half a line height above it, the text's line
    // 5 - L above the lower quarter of the box (L half the label font's line height).
    const Wz::Font font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 9);
    ASSERT_TRUE(font.IsLoaded());
    const float L = 0.5f * font.LineHeight();
    const float b = 0.5f * (font.GetStringWidth("Rate") + 4);
    const float textY = 345 - 0.5f * 15 + 5 - L;
    const float x0 = 850 - b, x1 = 850 + b, y0 = textY - 3, y1 = textY - 3 + L;
    // A pixel inside each corner and one outside each edge (its neighbour above: the plate).
    auto at = [&](float x, float y) { return p.At(int(std::floor(x)), int(std::floor(y))); };
    for (const auto& [x, y] : {std::pair{x0 + 1, y0 + 1}, {x0 + 1, y1 - 1}, {x1 - 1, y0 + 1}, {x1 - 1, y1 - 1}})
        EXPECT_EQ(at(x, y), kBox) << x << "," << y;
    EXPECT_EQ(at(x0 - 1, textY), 0u);
    EXPECT_EQ(at(x1 + 1, textY), 0u);
    EXPECT_EQ(at(850, y0 - 1), 0u);
    EXPECT_EQ(at(x0 + 1, y1 + 1), kPlate);
    // The text between, brighter than the box.
    EXPECT_GT(p.CountOtherThan(kBox, int(x0) + 2, int(y0) + 2, int(x1) - 1, int(y1) - 1), 10);
}

}  // namespace
