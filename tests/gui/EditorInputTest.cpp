// The fixture's editor in a host's window under the private X server, driven with real X
// input through xdotool: clicks, drags, modifiers, wheel buttons, region crossings, hidden
// elements, keyboard focus and keys, and the host hiding and showing its window.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GuiTestSupport.h"
#include "adaptor/Preferences.h"
#include "support/XvfbServer.h"

namespace {

using namespace guitest;

// Where the fixture's elements are, in surface coordinates (see GuiTestEffect.cpp).
constexpr float kKnobX = 50, kKnobY = 230;      // "knob", Mix, box 20..80 x 200..260
constexpr float kButtonX = 130, kButtonY = 215;  // "button", 100..160 x 200..230
constexpr float kFieldX = 310, kFieldY = 215;    // "field", 260..360 x 200..230
constexpr float kEmptyX = 395, kEmptyY = 5;      // no element there

// The element's press, drag and release lines, without its region crossings.
std::vector<std::string> Gesture(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> result;
    // Lines are matched by their beginning, so for "knob" the line "knob MouseDrag 50 240 0x0" is
    // kept while "knob MouseEntered" and the host's lines are dropped. The log's order is kept,
    // which lets tests compare the result with an exact list.
    for (const std::string& line : lines)
        if (line.rfind(name + " MouseDown", 0) == 0 || line.rfind(name + " MouseDrag", 0) == 0 ||
            line.rfind(name + " MouseUp", 0) == 0)
            result.push_back(line);
    return result;
}

// The window events the manager heard: "window <kind> <attributes>".
bool Heard(const std::vector<std::string>& lines, const std::string& event) {
    return !Matching(lines, "window " + event).empty();
}
// The space ends the number: without it "window 2" would also match the lines of kinds 22, 23 and
// 27.
const char* const kDrawContent = "2 ";
const char* const kShowing = "22 ";
const char* const kHiding = "23 ";
const char* const kSizeChanged = "27 0x4";

// Gives each test an open editor that has drawn at least one frame, the pointer on no element and
// an empty log, so that a test can compare the whole log with an exact list. Tests act through
// xdotool or the host's X connection, then run the editor's idle until an expected line shows up.
class EditorInput : public HostWindowTest {
protected:
    void SetUp() override {
        HostWindowTest::SetUp();
        // A skip or fatal failure in the base class returns from that function alone, so it has to
        // be checked here before the display and the parent window are used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(FixtureModule().isLoaded()) << FixtureModule().error();
        effect = std::make_unique<FixtureEffect>();
        ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
        ASSERT_EQ(parent->Children().size(), 1u);
        child = parent->Children()[0];
        // The tracking regions are made when the window is first drawn.
        ASSERT_TRUE(effect->IdleUntil(log, [](const auto& l) { return Heard(l, kDrawContent); }));
        // The render task has set up (and logged its label layer) before its first frame.
        ASSERT_TRUE(effect->IdleUntilTrue([&] { return FramesOf(display->Get(), child).finished >= 1; }));
        // The pointer may have been over an element when the window appeared. Parking it and
        // idling once before the log is cleared keeps such a crossing out of the test's own lines.
        Xdotool(MoveTo(kEmptyX, kEmptyY));
        effect->Idle();
        log.Clear();
    }
    // The editor closes first, while the host's window it sits in still exists. That window goes
    // next, and the display connection it was made on goes last. The effect is null when the setup
    // stopped early or the test has already closed it.
    void TearDown() override {
        if (effect) effect->Close();
        effect.reset();
        parent.reset();
        display.reset();
        // The server outlives the test, and so does its pointer position: it is moved off so that
        // the next test's window does not open under it.
        if (testsupport::PrivateXServer().Running()) Xdotool({"mousemove", "1000", "2000"});
    }

    // Moves the pointer to the button and waits for its entry: everything the server had
    // before it has then reached the editor.
    void Fence() {
        // If the pointer is already on the button, moving there again crosses no border and logs
        // no entry. Leaving for the empty spot first makes sure that there is one to wait for.
        Xdotool(MoveTo(kEmptyX, kEmptyY));
        Xdotool(MoveTo(kButtonX, kButtonY));
        ASSERT_TRUE(effect->IdleUntil(log, [&](const auto& l) {
            return Find(l, "button MouseEntered", fenceFrom) >= 0;
        }));
        // The next fence searches from here on, so this entry cannot satisfy it before its own has
        // arrived.
        fenceFrom = int(log.Lines().size());
    }

    std::unique_ptr<FixtureEffect> effect;
    // The editor's own X window, a child of the host's. Reopening the editor makes a new one, so a
    // test that does so must read it again.
    Window child = 0;
    // Index into the log's lines from which the next Fence searches. A test that clears the log
    // after a Fence must set it back to 0, or the search would begin beyond the new lines.
    int fenceFrom = 0;
};

TEST_F(EditorInput, AClickIsOneGestureWithTheHostsEditGesture) {
    Xdotool(MoveTo(kKnobX, kKnobY));
    Xdotool({"click", "1"});
    // This is the last line of a gesture, so once it is there the lines before it are complete and
    // the log can be compared as a whole.
    ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay"));
    const auto lines = log.Lines();
    // There is no "host automate" line: a press and release on the same spot leave the value
    // alone, yet the host still gets its begin and end.
    const std::vector<std::string> expected = {
        "knob MouseEntered", "knob MouseDown 50 230 0x0", "host beginEdit 0",
        "knob MouseUp 50 230 0x0", "host endEdit 0", "host updateDisplay"};
    EXPECT_EQ(lines, expected);
}

TEST_F(EditorInput, DragsCarryTheModifiersHeldFromThePress) {
    const struct {
        const char* key;
        const char* bits;
    } cases[] = {{nullptr, "0x0"}, {"shift", "0x200"}, {"ctrl", "0x100"}, {"alt", "0x800"}};
    // The knob moves by 1/200 of its range per pixel: from 0.5, the 50 pixels between 220 and 270
    // give 0.5 + 50/200 = 0.75. The value has to be put back after each case, since the next one
    // would otherwise start at 0.75 and miss the expected number.
    for (const auto& c : cases) {
        log.Clear();
        Xdotool(MoveTo(kKnobX, 220));
        // The key goes down before the button and comes up after it, so that the press, both drags
        // and the release all carry the same bits. A change in between would restart the knob's
        // gesture.
        if (c.key) Xdotool({"keydown", c.key});
        Xdotool({"mousedown", "1"});
        Xdotool(MoveTo(kKnobX, 240));
        Xdotool(MoveTo(kKnobX, 270));
        Xdotool({"mouseup", "1"});
        if (c.key) Xdotool({"keyup", c.key});
        ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay")) << (c.key ? c.key : "none");
        const std::string m = c.bits;
        EXPECT_EQ(Gesture(log.Lines(), "knob"),
                  (std::vector<std::string>{"knob MouseDown 50 220 " + m, "knob MouseDrag 50 240 " + m,
                                            "knob MouseDrag 50 270 " + m, "knob MouseUp 50 270 " + m}))
            << (c.key ? c.key : "no modifier");
        // From where the press found it, 50 pixels up: a quarter of the range.
        EXPECT_GE(Find(log.Lines(), "host automate 0 0.7500"), 0);
        EXPECT_GE(Find(log.Lines(), "knob ParameterChange 0.7500"), 0)
            << "the knob follows its own change during the drag";
        // Back to the middle for the next case.
        effect->Plugin().setParameter(0, 0.5f);
        effect->Idle();
    }
}

TEST_F(EditorInput, ADragGoesOnOutsideTheWindowAndEndsThere) {
    Xdotool(MoveTo(kKnobX, kKnobY));
    Xdotool({"mousedown", "1"});
    // The editor is 400 wide, so 450 lies outside it. X keeps sending the pointer's events to the
    // window that got the press until the button is released, which is how the drag and the
    // release still arrive.
    Xdotool(MoveTo(450, kKnobY));  // right of the editor, beside the host's window
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "knob MouseExited"));
    const auto lines = log.Lines();
    EXPECT_EQ(Gesture(lines, "knob"),
              (std::vector<std::string>{"knob MouseDown 50 230 0x0", "knob MouseDrag 450 230 0x0",
                                        "knob MouseUp 450 230 0x0"}));
    EXPECT_LT(Find(lines, "host updateDisplay"), Find(lines, "knob MouseExited"))
        << "the regions wait for the gesture's end";
}

// A press whose release went elsewhere, a grab that ended, an editor closed mid-press: the
// gesture ends, and the host's edit gesture with it.
TEST_F(EditorInput, AGestureEndsWhenItsReleaseCannotCome) {
    // A type of 0 stands for no event at all: that case closes the editor instead. It has to stay
    // last, because it leaves no effect for a further round.
    const struct {
        const char* how;
        int type;
        int mode;
    } cases[] = {{"motion without the button", MotionNotify, 0},
                 {"the grab ended", LeaveNotify, NotifyUngrab},
                 {"the editor closed", 0, 0}};
    for (const auto& c : cases) {
        log.Clear();
        Xdotool(MoveTo(kKnobX, kKnobY));
        Xdotool({"mousedown", "1"});
        ASSERT_TRUE(effect->IdleUntilLine(log, "host beginEdit 0")) << c.how;
        if (c.type) {
            // As the server would send it, through the server.
            XEvent e{};
            e.type = c.type;
            e.xany.window = child;
            if (c.type == MotionNotify) {
                e.xmotion.x = int(kKnobX);
                // X counts y from the top and the surface from the bottom, so this is surface y
                // 250. The press was at 230, so a MouseUp at 250 proves that the sent event ended
                // the gesture.
                e.xmotion.y = kEditorHeight - 250;
                // No button bit is set: the motion says that the button is up, although the server
                // still holds it down.
                e.xmotion.state = 0;
            } else {
                e.xcrossing.x = int(kKnobX);
                e.xcrossing.y = kEditorHeight - 250;
                e.xcrossing.mode = c.mode;
            }
            XSendEvent(display->Get(), child, False, c.type == MotionNotify ? PointerMotionMask : LeaveWindowMask, &e);
            XSync(display->Get(), False);
            ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay")) << c.how;
            EXPECT_GE(Find(log.Lines(), "knob MouseUp 50 250 0x0"), 0) << c.how;
        } else {
            effect->Close();
            // Closing has ended the gesture by the time it returns, so nothing is waited for. The
            // release is reported where the pointer was last seen, at 230.
            EXPECT_GE(Find(log.Lines(), "knob MouseUp 50 230 0x0"), 0) << c.how;
            effect.reset();
        }
        EXPECT_GE(Find(log.Lines(), "host endEdit 0"), 0) << c.how;
        // The real button is still down in the server, whatever the editor was told. Left so, the
        // next press would not be a new one.
        Xdotool({"mouseup", "1"});
    }
}

TEST_F(EditorInput, AModifierChangeRestartsTheKnobsGestureButNotTheButtons) {
    Xdotool(MoveTo(kKnobX, 220));
    Xdotool({"mousedown", "1"});
    Xdotool(MoveTo(kKnobX, 230));
    Xdotool({"keydown", "shift"});
    Xdotool(MoveTo(kKnobX, 240));
    Xdotool({"mouseup", "1"});
    Xdotool({"keyup", "shift"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay"));
    auto lines = log.Lines();
    // The key press alone restarts nothing: the next motion, at 240, shows the new modifier. The
    // old gesture is then released there with its old bits, and a new one is pressed and dragged
    // at the same point with shift.
    EXPECT_EQ(Gesture(lines, "knob"),
              (std::vector<std::string>{"knob MouseDown 50 220 0x0", "knob MouseDrag 50 230 0x0",
                                        "knob MouseUp 50 240 0x0", "knob MouseDown 50 240 0x200",
                                        "knob MouseDrag 50 240 0x200", "knob MouseUp 50 240 0x200"}));
    // The first drag goes from 220 to 230, so 0.5 + 10/200 = 0.55. The release at 240 does not
    // move the value any further, and the new gesture starts and stays at 240, so it reports 0.55
    // again.
    EXPECT_EQ(Matching(lines, "host "),
              (std::vector<std::string>{"host beginEdit 0", "host automate 0 0.5500", "host endEdit 0",
                                        "host beginEdit 0", "host automate 0 0.5500", "host endEdit 0",
                                        "host updateDisplay"}));

    log.Clear();
    Xdotool(MoveTo(kButtonX, kButtonY));
    Xdotool({"mousedown", "1"});
    Xdotool(MoveTo(kButtonX + 5, kButtonY));
    Xdotool({"keydown", "shift"});
    Xdotool(MoveTo(kButtonX + 10, kButtonY));
    Xdotool({"mouseup", "1"});
    Xdotool({"keyup", "shift"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay"));
    lines = log.Lines();
    // Here the same change of modifier shows up in the bits of the next drag, and the one press
    // stays open until the button is released.
    EXPECT_EQ(Gesture(lines, "button"),
              (std::vector<std::string>{"button MouseDown 130 215 0x0",
                                        "button MouseDrag 135 215 0x0", "button MouseDrag 140 215 0x200",
                                        "button MouseUp 140 215 0x200"}));
    EXPECT_EQ(Matching(lines, "button fire").size(), 1u) << "one press fires once";
}

TEST_F(EditorInput, OnlyTheFirstButtonMakesAGesture) {
    Xdotool(MoveTo(kKnobX, kKnobY));
    for (const char* button : {"2", "3", "4", "5"}) Xdotool({"click", button});
    // Nothing is expected from these clicks, so there is no line to wait for. Once the later entry
    // to the button has arrived, the clicks have been handled too, and a missing line really means
    // that nothing happened.
    Fence();
    EXPECT_TRUE(Matching(log.Lines(), "knob MouseDown").empty());
    EXPECT_TRUE(Matching(log.Lines(), "host").empty());

    // The wheel turned during a drag leaves the drag alone.
    log.Clear();
    fenceFrom = 0;
    Xdotool(MoveTo(kKnobX, 220));
    Xdotool({"mousedown", "1"});
    // In X the wheel is buttons 4 and 5. Their presses and releases come while button 1 is held
    // and must not pass for the end of the drag.
    Xdotool({"click", "4"});
    Xdotool({"click", "5"});
    Xdotool(MoveTo(kKnobX, 230));
    Xdotool({"mouseup", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay"));
    EXPECT_EQ(Gesture(log.Lines(), "knob"),
              (std::vector<std::string>{"knob MouseDown 50 220 0x0",
                                        "knob MouseDrag 50 230 0x0", "knob MouseUp 50 230 0x0"}));
}

TEST_F(EditorInput, NestedRegionsAreEnteredOutsideInAndLeftInsideOut) {
    // "outer" frames 30..90 x 50..110 with its margin; "inner" is 40..80 x 60..100 inside it.
    const struct {
        float x, y;
        std::vector<std::string> crossings;
    } path[] = {{35, 55, {"outer MouseEntered"}},
                {60, 80, {"inner MouseEntered"}},
                {35, 55, {"inner MouseExited"}},
                {kEmptyX, kEmptyY, {"outer MouseExited"}},
                {60, 80, {"outer MouseEntered", "inner MouseEntered"}},
                {kEmptyX, kEmptyY, {"inner MouseExited", "outer MouseExited"}}};
    for (const auto& step : path) {
        log.Clear();
        Xdotool(MoveTo(step.x, step.y));
        // Waiting for the last expected crossing brings in the ones before it. The exact
        // comparison below then catches a wrong order or an extra crossing.
        ASSERT_TRUE(effect->IdleUntil(log, [&](const auto& l) {
            return Find(l, step.crossings.back()) >= 0;
        })) << step.x << ", " << step.y;
        auto lines = log.Lines();
        std::vector<std::string> crossings;
        for (const std::string& line : lines)
            if (line.find("Entered") != std::string::npos || line.find("Exited") != std::string::npos)
                crossings.push_back(line);
        EXPECT_EQ(crossings, step.crossings) << step.x << ", " << step.y;
    }
}

TEST_F(EditorInput, HiddenElementsAreNeverHoveredAndHiddenGroupsNeverClicked) {
    Xdotool(MoveTo(285, 75));  // "hidden", 260..310 x 60..90, hidden before its region was made
    Xdotool(MoveTo(325, 115));  // "shy", in a hidden group at 300..350 x 100..130
    Xdotool({"click", "1"});
    Fence();
    // This is a copy of the log from before the click on "hidden" below, which does reach the
    // host.
    auto lines = log.Lines();
    EXPECT_TRUE(Matching(lines, "hidden").empty());
    EXPECT_TRUE(Matching(lines, "shy").empty());
    EXPECT_TRUE(Matching(lines, "host").empty());

    // A hidden control in a visible group is still clicked.
    Xdotool(MoveTo(285, 75));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "hidden fire"));
    EXPECT_TRUE(Matching(log.Lines(), "hidden MouseEntered").empty());
}

// Starts with the field clicked and its window holding the X input focus, the pointer off the
// editor and an empty log.
class FocusedField : public EditorInput {
protected:
    void SetUp() override {
        EditorInput::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Xdotool(MoveTo(kFieldX, kFieldY));
        Xdotool({"click", "1"});
        ASSERT_TRUE(effect->IdleUntilLine(log, "field MouseDown 310 215 0x0"));
        // The click is itself a gesture with the host. Its last line is awaited so that none of it
        // lands in the log after the clearing below.
        ASSERT_TRUE(effect->IdleUntilLine(log, "host updateDisplay"));
        // Without a window manager keys follow the pointer: take it off the editor, so that
        // only the input focus brings keys to the field.
        Xdotool({"mousemove", "900", "900"});
        effect->Idle();
        log.Clear();
    }
    // The window's number in decimal text, as xdotool prints it, to be compared with
    // std::to_string of a window id.
    std::string Focus() { return Xdotool({"getwindowfocus"}); }
};

TEST_F(FocusedField, KeysReachTheFocusedElementAndTheRestGoToTheHost) {
    EXPECT_EQ(Focus(), std::to_string(child));
    Xdotool({"type", "42"});
    // Characters are logged by code: '4' is 52 and '2' is 50. The '2' is typed last, so the '4'
    // must be in the log already when its line appears.
    ASSERT_TRUE(effect->IdleUntilLine(log, "field Keypress 50 used"));
    EXPECT_GE(Find(log.Lines(), "field Keypress 52 used"), 0);

    const struct {
        const char* key;
        int character;
    } refused[] = {{"a", 'a'}, {"Return", 13}, {"KP_Enter", 3}, {"BackSpace", 8}};
    for (const auto& k : refused) {
        Xdotool({"key", k.key});
        ASSERT_TRUE(effect->IdleUntilLine(log, "field Keypress " + std::to_string(k.character) + " refused"))
            << k.key;
    }
    // The presses may arrive over several rounds of idling, so they are gathered until there are
    // four.
    std::vector<std::pair<KeySym, bool>> atHost;
    ASSERT_TRUE(effect->IdleUntil(log, [&](const auto&) {
        for (const auto& key : parent->TakeKeyPresses()) atHost.push_back(key);
        return atHost.size() >= 4;
    })) << "keys the field refused reach the host's window";
    const std::vector<std::pair<KeySym, bool>> expected = {
        {XK_a, true}, {XK_Return, true}, {XK_KP_Enter, true}, {XK_BackSpace, true}};
    // The order counts as well: had the digits 4 and 2 been passed on, they would stand before the
    // "a" and break the comparison.
    EXPECT_EQ(atHost, expected) << "the used digits stay with the field";
    EXPECT_EQ(Focus(), std::to_string(child));
}

TEST_F(FocusedField, AClickOutsideEveryElementEndsTheFocus) {
    Xdotool(MoveTo(kEmptyX, kEmptyY));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "field LostFocus"));
    EXPECT_TRUE(Matching(log.Lines(), "host").empty()) << "nothing was hit";
    EXPECT_EQ(Focus(), std::to_string(parent->Id())) << "the focus goes back to the host's window";
    Xdotool({"mousemove", "900", "900"});
    // The pointer is off the editor, so this key could reach the field only if it still had the
    // focus. The fence then shows that the key has been dealt with.
    Xdotool({"type", "7"});
    Fence();
    EXPECT_TRUE(Matching(log.Lines(), "field Keypress").empty());
}

TEST_F(FocusedField, TheHostTakingTheFocusEndsIt) {
    // This is done on the host's own connection, without a click in the editor, so the editor
    // learns of it from the focus change alone.
    XSetInputFocus(display->Get(), parent->Id(), RevertToPointerRoot, CurrentTime);
    XSync(display->Get(), False);
    ASSERT_TRUE(effect->IdleUntilLine(log, "field LostFocus"));
    EXPECT_EQ(Focus(), std::to_string(parent->Id())) << "the editor does not take it back";
}

TEST_F(FocusedField, ClickingTheFocusedFieldAgainKeepsTheFocus) {
    Xdotool(MoveTo(kFieldX, kFieldY));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "field MouseDown 310 215 0x0"));
    Fence();
    // The field gives up its focus on the press and takes it again within the same click. The log
    // was empty before, so a second loss would be counted.
    EXPECT_EQ(Matching(log.Lines(), "field LostFocus").size(), 1u) << "the click ended the entry once";
    EXPECT_EQ(Focus(), std::to_string(child));
    Xdotool({"mousemove", "900", "900"});
    Xdotool({"type", "9"});
    ASSERT_TRUE(effect->IdleUntilLine(log, "field Keypress 57 used"));
}

TEST_F(EditorInput, TheHostHidingAndShowingItsWindowStopsAndRestartsTheFrames) {
    SetPrefInt(kPrefEnableConstantRedraw, 1);
    // The editor is opened again so that it starts with the preference switched on.
    effect->Close();
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    child = parent->Children()[0];
    ASSERT_TRUE(effect->IdleUntilTrue([&] { return FramesOf(display->Get(), child).finished >= 3; }))
        << "constant redraw draws on its own";

    parent->Unmap();
    ASSERT_TRUE(effect->IdleUntil(log, [](const auto& l) { return Heard(l, kHiding); }));
    // A frame under way when the window went may still end; then none follows.
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), child)) << "hidden, the editor still draws";
    // The count is taken after the frames have stopped. It must be the same 300 ms later, long
    // enough for constant redraw to show itself.
    const long hidden = FramesOf(display->Get(), child).finished;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    effect->Idle();
    EXPECT_EQ(FramesOf(display->Get(), child).finished, hidden);

    log.Clear();
    parent->Map();
    ASSERT_TRUE(effect->IdleUntil(log, [](const auto& l) { return Heard(l, kShowing); }));
    // The count goes on from where it stopped, so this asks for three new frames after the window
    // came back.
    EXPECT_TRUE(effect->IdleUntilTrue([&] { return FramesOf(display->Get(), child).finished >= hidden + 3; }))
        << "shown again, the editor draws again";
    Fence();
    // The log was cleared before the window was shown again. Regions made a second time would
    // report the fence's single entry twice.
    EXPECT_EQ(Matching(log.Lines(), "button MouseEntered").size(), 1u)
        << "the regions are made once, not at every draw";

    log.Clear();
    XResizeWindow(display->Get(), child, 420, 300);
    XSync(display->Get(), False);
    EXPECT_TRUE(effect->IdleUntil(log, [](const auto& l) { return Heard(l, kSizeChanged); }));
    EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child)) << "and draws in the new size";
}

// Does without the fixture because it needs a window between the host's top level and the editor,
// so it does the server check and the setup itself.
TEST(EditorInputTopLevel, HidingTheHostsTopLevelWindowHidesAnEditorDeepInside) {
    testsupport::XvfbServer& server = testsupport::PrivateXServer();
    if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
    KeepTheGLDriverLoaded();
    testsupport::IsolatedEnvironment env;
    EventLog log;
    HostDisplay display;
    ParentWindow top(display.Get(), 0, 0, 600, 500);
    const Window inner = XCreateSimpleWindow(display.Get(), top.Id(), 50, 50, 400, 300, 0, 0, 0);
    XMapWindow(display.Get(), inner);
    // The window has to exist in the server before its id is handed to the editor as a parent.
    XSync(display.Get(), False);
    // Declared after the display and the windows, so it is destroyed before them even when an
    // assertion leaves the test early.
    FixtureEffect effect;
    ASSERT_EQ(effect.Open(reinterpret_cast<void*>(inner)), 1);
    ASSERT_TRUE(effect.IdleUntil(log, [](const auto& l) { return Heard(l, kDrawContent); }));
    log.Clear();
    // Unmapping an ancestor leaves the windows below it mapped, and X sends them no unmap event of
    // their own. The editor has to notice that a window further up has gone.
    top.Unmap();
    ASSERT_TRUE(effect.IdleUntil(log, [](const auto& l) { return Heard(l, kHiding); }));
    log.Clear();
    top.Map();
    ASSERT_TRUE(effect.IdleUntil(log, [](const auto& l) { return Heard(l, kShowing); }));
    effect.Close();
}

}  // namespace
