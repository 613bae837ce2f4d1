// The preferences dialog as a user meets it: opened from the test module's "Prefs" button
// in an editor under the private X server, driven with real pointer and key input through
// xdotool, its effects read back from the preferences file, the host's callback log, the
// window's pixels and the server's bell notifications.
#include "gui/GuiTestSupport.h"  // GoogleTest before Xlib's macros

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "adaptor/Preferences.h"
#include "host/ProcFs.h"
#include "platform/dialog/DialogDescription.h"

namespace {

namespace fs = std::filesystem;
using guitest::FixtureEffect;
using guitest::Xdotool;

// Dialogs() recognises the dialog by this exact title, so it has to change together with the title
// in windows.json.
constexpr const char* kTitle = "Soravel Preferences";
// Both colours are compared for equality with a pixel inside a check box: the mark's colour means
// on, the white means off.
constexpr uint32_t kCheckMark = 0x2F6FD0;
constexpr uint32_t kFieldWhite = 0xFFFFFF;

// A file that does not exist reads as an empty string, which the waits for a script's output rely
// on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process's child processes (Xvfb among them), zombies included until they are reaped.
std::set<std::string> Children() {
    std::set<std::string> children;
    // The kernel lists children by the thread that started them, so the lists of all the process's
    // threads are joined; a child started from a thread other than the test's would be missed
    // otherwise.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::istringstream list(ReadFile(task.path().string() + "/children"));
        for (std::string pid; list >> pid;) children.insert(pid);
    }
    return children;
}

// The dialog may close between the test's listing of the windows and its question about one
// of them: a BadWindow on the test's own connections is expected. Installed before the module
// loads, so that the module's handlers pass the test's errors on to it.
XErrorHandler g_previousErrorHandler = nullptr;
// Any error but BadWindow goes on to the handler that was there before, so a real mistake in the
// test's X calls still shows.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
}

// xkill takes its window id in this form.
std::string Hex(unsigned long window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// Each test gets a bundle folder of its own, the loaded test module and an open editor. The tests
// act through xdotool and then wait with WaitFor, which idles the editor meanwhile. Positions of
// controls come from the same windows.json that the dialog reads.
class PreferencesDialogTest : public guitest::HostWindowTest {
protected:
    void SetUp() override {
        HostWindowTest::SetUp();
        // A skip or a fatal failure in the base's SetUp only returns from that function, so it has
        // to be asked for here before anything uses the display.
        if (IsSkipped() || HasFatalFailure()) return;
        // A space in the bundle's path: the manual's address must encode it.
        bundle = env.dir().path() + "/the bundle";
        fs::create_directories(bundle + "/Resources/manual");
        fs::copy_file(testsupport::BuildDir() + "/Soravel/Resources/windows.json",
                      bundle + "/Resources/windows.json");
        std::ofstream(bundle + "/Resources/manual/index.html") << "<html>manual</html>\n";
        // Set before the module is loaded and the editor opened, so that no code of the module can
        // run without it.
        setenv("SORAVEL_BUNDLE", bundle.c_str(), 1);
        std::string error;
        description = Wz::DialogDescription::Parse(ReadFile(bundle + "/Resources/windows.json"),
                                                    "Dialog", error);
        ASSERT_TRUE(description) << error;

        // The server assigns the number of the XKB events, and TakeBells needs it to pick them
        // out. The version numbers go in as what the test was built with.
        int opcode = 0, event = 0, error2 = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        ASSERT_TRUE(XkbQueryExtension(display->Get(), &opcode, &event, &error2, &major, &minor));
        xkbEventBase = event;
        XkbSelectEvents(display->Get(), XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);

        g_previousErrorHandler = XSetErrorHandler(IgnoreVanishedWindows);
        module = std::make_unique<host::PluginModule>(testsupport::FixtureModulePath("DialogTestEffect"));
        ASSERT_TRUE(module->isLoaded()) << module->error();
        effect = std::make_unique<FixtureEffect>(*module);
        ASSERT_NE(effect->Open(parent->AsEditorParent()), 0);
    }

    // The effect goes before the module, since its code lives there, and the error handler is put
    // back last, when the module's own handlers are no longer needed.
    void TearDown() override {
        effect.reset();
        module.reset();
        // Still null when SetUp returned before it installed the handler; there is nothing to put
        // back then.
        if (g_previousErrorHandler) XSetErrorHandler(g_previousErrorHandler);
        g_previousErrorHandler = nullptr;
        unsetenv("SORAVEL_BUNDLE");
    }

    /// Idles the editor, as a host does, until done answers true; false after 10 seconds.
    bool WaitFor(const std::function<bool()>& done) {
        // The condition is tested before the clock, so one that already holds returns at once
        // without idling the editor. After effect.reset() the loop just sleeps between its tests,
        // 5 milliseconds at a time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            if (effect) effect->Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /// The mapped top-level windows titled as the dialog, bottom first.
    std::vector<Window> Dialogs() const {
        Display* d = display->Get();
        XSync(d, False);
        std::vector<Window> found;
        Window root = 0, parentOfRoot = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parentOfRoot, &children, &count)) return found;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(d, children[i], &name) && name) {
                // A window that vanished since XQueryTree makes these calls return 0 and is passed
                // over, because IgnoreVanishedWindows swallows the BadWindow.
                if (std::string(name) == kTitle && XGetWindowAttributes(d, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found.push_back(children[i]);
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }
    // The list runs from the bottom up, so the last one is the topmost; 0 stands for no dialog on
    // the screen.
    Window Dialog() const {
        const std::vector<Window> all = Dialogs();
        return all.empty() ? 0 : all.back();
    }

    /// Presses the editor's "Prefs" button and waits for the dialog.
    Window OpenDialog() {
        // These are coordinates of the screen, not of the editor, so they hold only while the
        // host's window stays where the fixture put it.
        Xdotool({"mousemove", "14", "15", "click", "1"});
        Window dialog = 0;
        EXPECT_TRUE(WaitFor([&] { return (dialog = Dialog()) != 0; })) << "no dialog appeared";
        return dialog;
    }

    const Wz::DialogControl& Control(const char* id) const {
        for (const Wz::DialogControl& c : description->controls)
            if (c.controlID == Wz::FourCharCode(id)) return c;
        // The failure is recorded and the first control returned, because a reference has to refer
        // to something; the test runs on and is reported as failed.
        ADD_FAILURE() << "no control " << id;
        return description->controls.front();
    }

    /// A click at a point of the dialog (its own coordinates, y down).
    void ClickAt(Window dialog, int x, int y) {
        // xdotool moves the pointer in screen coordinates, so the point is translated from the
        // dialog's own first. This also works when the dialog has been placed elsewhere.
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display->Get(), dialog, DefaultRootWindow(display->Get()), x, y,
                              &rootX, &rootY, &child);
        Xdotool({"mousemove", std::to_string(rootX), std::to_string(rootY), "click", "1"});
    }
    void Click(Window dialog, const char* id) {
        // A check box is pressed 7 pixels from its left edge, inside the box itself, the others in
        // their middle. CheckBoxShows reads the pixel at the same point.
        const Wz::DialogControl& c = Control(id);
        ClickAt(dialog, c.x + (c.kind == Wz::DialogControl::Kind::CheckBox ? 7 : c.width / 2),
                c.y + c.height / 2);
    }

    /// A pixel of the dialog, y down.
    uint32_t PixelAt(Window dialog, int x, int y) const {
        const guitest::Picture picture(display->Get(), dialog);
        // The picture counts its rows from the bottom. In a dialog 200 high, y = 0 is row 199 and
        // y = 199 is row 0.
        return picture.At(x, description->height - 1 - y);
    }
    bool CheckBoxShows(Window dialog, const char* id, bool on) {
        const Wz::DialogControl& c = Control(id);
        // Waits for the colour instead of reading it once, since the dialog redraws some time
        // after the click.
        return WaitFor([&] { return PixelAt(dialog, c.x + 7, c.y + c.height / 2) == (on ? kCheckMark : kFieldWhite); });
    }

    /// The bells rung since the last call.
    int TakeBells() {
        // XSync brings in the events the server has already sent. All XKB events share one event
        // number, so the bell is told from the others by xkb_type; whatever is read is removed
        // from the queue.
        Display* d = display->Get();
        XSync(d, False);
        int bells = 0;
        XEvent event;
        while (XCheckTypedEvent(d, xkbEventBase, &event))
            if (reinterpret_cast<XkbEvent*>(&event)->any.xkb_type == XkbBellNotify) ++bells;
        return bells;
    }

    /// Clicks the port field at its right end, empties it, moves the pointer off the dialog
    /// (keys must follow the focus, not the pointer) and types text.
    void TypePort(Window dialog, const std::string& text) {
        const Wz::DialogControl& field = Control("oscp");
        // A click near the right end puts the caret behind the last digit, so that the BackSpaces
        // below reach the whole text.
        ClickAt(dialog, field.x + field.width - 3, field.y + field.height / 2);
        // xdotool prints the window id in decimal, as to_string does. If this fails, the ASSERT
        // leaves only TypePort and the calling test runs on.
        ASSERT_TRUE(WaitFor([&] { return Xdotool({"getwindowfocus"}) == std::to_string(dialog); }))
            << "the field's click did not take the keyboard focus";
        Xdotool({"mousemove", "395", "295"});
        // Ten are more than a port's five digits need. The surplus ones find an empty field and
        // must not ring the bell, since a test counts the bells after this.
        Xdotool({"key", "--delay", "10", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                 "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
        // The "--" ends xdotool's options; without it a text such as "-5" would be read as one.
        if (!text.empty()) Xdotool({"type", "--delay", "20", "--", text});
    }

    // The lines in which the host was told a new value for parameter 18, the port offset. Tests
    // clear the log first to count from a known point.
    std::vector<std::string> PortRewrites() const { return guitest::Matching(log.Lines(), "host automate 18 "); }

    std::string bundle;
    std::optional<Wz::DialogDescription> description;
    int xkbEventBase = 0;
    // Declared before effect, so that the effect is destroyed first even when TearDown does not
    // get to it.
    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<FixtureEffect> effect;
};

TEST_F(PreferencesDialogTest, OpensTransientForTheHostsWindowWithTheCurrentSettings) {
    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    Display* d = display->Get();
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(d, dialog, &owner));
    EXPECT_EQ(owner, parent->Id()) << "the editor's top-level window is the host's window";
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(d, dialog, &protocols, &count));
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // The order of the protocols is up to the client, so the atom is searched for and not expected
    // first.
    EXPECT_TRUE(std::find(protocols, protocols + count, deleteWindow) != protocols + count);
    XFree(protocols);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, dialog, &attributes));
    EXPECT_EQ(attributes.width, description->width);
    EXPECT_EQ(attributes.height, description->height);

    // Eye candy on and the tooltip off by default; constant redraw was switched off.
    EXPECT_TRUE(CheckBoxShows(dialog, "cndy", true));
    EXPECT_TRUE(CheckBoxShows(dialog, "rdrw", false));
    EXPECT_TRUE(CheckBoxShows(dialog, "tltp", false));
    // Text is drawn: the version and the port are not blank.
    const guitest::Picture picture(d, dialog);
    for (const char* id : {"vers", "oscp"}) {
        const Wz::DialogControl& c = Control(id);
        // The ground colour is taken near the control's upper right corner, and the pixels that
        // differ from it are counted in the left half, where the text starts.
        const uint32_t ground = picture.At(c.x + c.width - 2, description->height - 1 - (c.y + 2));
        // The rows are turned round for the picture. With a dialog 200 high and a control at y 20,
        // 16 high, they run from 200 - 34 = 166 to 200 - 22 = 178, which leaves out 2 pixels at
        // each edge.
        EXPECT_GT(picture.CountOtherThan(ground, c.x + 2, description->height - (c.y + c.height - 2),
                                         c.x + c.width / 2, description->height - (c.y + 2)), 10)
            << id << " shows no text";
    }
}

TEST_F(PreferencesDialogTest, EachCheckBoxWritesItsPreferenceAtOnceAndTwiceLeavesItAsItWas) {
    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    const struct {
        const char* id;
        const char* preference;
        int before;
    } boxes[] = {{"cndy", kPrefEnableEyeCandy, 1},
                 {"rdrw", kPrefEnableConstantRedraw, 0},
                 {"tltp", kPrefEnableFloatingTooltip, 0}};
    for (const auto& box : boxes) {
        // Here the expected value is also the default, so a preference not yet written counts as
        // unchanged. The reads after the clicks use -1 instead, which neither expected value can
        // equal, so they prove that something was written.
        ASSERT_EQ(GetPrefInt(box.preference, box.before), box.before) << box.id;
        Click(dialog, box.id);
        EXPECT_TRUE(WaitFor([&] { return GetPrefInt(box.preference, -1) == 1 - box.before; }))
            << box.id << " did not write " << box.preference;
        // After one press the box shows the opposite of before, after the second press the same
        // again.
        EXPECT_TRUE(CheckBoxShows(dialog, box.id, box.before == 0)) << box.id;
        Click(dialog, box.id);
        EXPECT_TRUE(WaitFor([&] { return GetPrefInt(box.preference, -1) == box.before; }))
            << box.id << " pressed twice";
        EXPECT_TRUE(CheckBoxShows(dialog, box.id, box.before == 1)) << box.id;
    }
    EXPECT_EQ(Dialog(), dialog) << "the check boxes do not close the dialog";
}

TEST_F(PreferencesDialogTest, SwitchingConstantRedrawOnWakesTheOpenEditor) {
    const std::vector<Window> children = parent->Children();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), children[0]));
    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    // Opening the dialog took a click in the editor, which may have drawn frames of its own.
    // Counting starts when the editor is at rest again.
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), children[0]));
    const long frames = guitest::FramesOf(display->Get(), children[0]).finished;
    Click(dialog, "rdrw");
    // More than five new frames are asked for, so that a single repaint is not taken for constant
    // redraw.
    EXPECT_TRUE(WaitFor([&] { return guitest::FramesOf(display->Get(), children[0]).finished > frames + 5; }))
        << "the render task was not woken to draw on";
}

TEST_F(PreferencesDialogTest, TheKeyFilterAndOKKeepOnlyAPortFrom1To65535) {
    // The cases run in this order on one preference file: "0" finds the 9000 of the case before
    // and must leave it. In "7a1b2" the two letters are refused with a bell each and 712 remains.
    // "-5" passes the key filter without a bell and is refused only by OK.
    const struct {
        const char* typed;
        int bells;    // refused keys
        bool taken;   // OK applied a port
        int stored;   // the preference afterwards; -1: never written
    } cases[] = {
        {"-5", 0, false, -1},     {"99999", 0, false, -1}, {"abc", 3, false, -1},
        {"", 0, false, -1},       {"7a1b2", 2, true, 712}, {"9000", 0, true, 9000},
        {"0", 0, false, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        const Window dialog = OpenDialog();
        ASSERT_NE(dialog, 0u);
        // Bells and log lines from earlier cases are thrown away, so that the counts below belong
        // to this one.
        TakeBells();
        log.Clear();
        TypePort(dialog, c.typed);
        Click(dialog, "ok  ");
        ASSERT_TRUE(WaitFor([&] { return Dialog() == 0; })) << "OK did not close the dialog";
        // The dialog rang its bells before it took the click and closed.
        EXPECT_EQ(TakeBells(), c.bells);
        EXPECT_EQ(GetPrefInt(kPrefOSCBasePort, -1), c.stored);
        // The open editor tells the host the port offset again when a port was taken.
        const bool taken = c.taken;
        if (taken) {
            EXPECT_TRUE(WaitFor([&] { return !PortRewrites().empty(); }));
        }
        // Further idles give a second or an unwanted rewrite the time to appear before the lines
        // are counted.
        for (int i = 0; i < 20; ++i) effect->Idle();
        EXPECT_EQ(PortRewrites().size(), taken ? 1u : 0u);
    }
}

TEST_F(PreferencesDialogTest, ArrowKeysMoveTheCaretWhereDigitsGo) {
    Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    TakeBells();
    TypePort(dialog, "12");
    // Left, then a digit between them; Up to the start, Down to the end.
    Xdotool({"key", "--delay", "20", "Left", "5", "Up", "3", "Down", "8", "Right", "Left"});
    Click(dialog, "ok  ");
    ASSERT_TRUE(WaitFor([&] { return Dialog() == 0; }));
    EXPECT_EQ(TakeBells(), 0);
    EXPECT_EQ(GetPrefInt(kPrefOSCBasePort, -1), 31528);
}

TEST_F(PreferencesDialogTest, TheWindowManagersCloseClosesWithoutApplyingThePort) {
    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    TypePort(dialog, "7555");
    Display* d = display->Get();
    XEvent message{};
    // This is the message a window manager sends when the user closes a window. With an empty
    // event mask the server delivers it to the client that created the window.
    message.xclient.type = ClientMessage;
    message.xclient.window = dialog;
    message.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, dialog, False, NoEventMask, &message);
    XFlush(d);
    ASSERT_TRUE(WaitFor([&] { return Dialog() == 0; }));
    // The default -1 comes back, so no port was written, although 7555 would have been a valid
    // one.
    EXPECT_EQ(GetPrefInt(kPrefOSCBasePort, -1), -1);
    EXPECT_TRUE(PortRewrites().empty());
    EXPECT_NE(OpenDialog(), 0u) << "it opens again";
}

TEST_F(PreferencesDialogTest, AConnectionKilledFromOutsideClosesTheDialogAndTheHostLivesOn) {
    ASSERT_TRUE(effect->IdleUntilFramesStop(display->Get(), parent->Children().at(0)));
    // Only the descriptors are filled in; the other parts stay empty on both sides and so cannot
    // differ.
    const auto descriptors = [] { return guitest::Footprint{{}, host::procfs::Descriptors(), {}}; };
    testing::internal::CaptureStderr();  // through a pipe of its own, open until it is read
    const guitest::Footprint before = descriptors();
    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    TypePort(dialog, "7666");
    {
        // The block ends the helper's life before the descriptors are compared, so that its pipes
        // are not taken for the dialog's.
        testsupport::PipedChild xkill({"xkill", "-id", Hex(dialog)});
        EXPECT_EQ(xkill.wait(10), 0);
    }
    // Gone from the screen at once; closed, its connection too, at its next pump.
    const bool closed = WaitFor([&] { return Dialog() == 0 && guitest::Difference(before, descriptors()).empty(); });
    // Read before the assertion, so that stderr is given back even when the dialog did not close.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(closed) << guitest::Difference(before, descriptors());
    EXPECT_NE(err.find("the preferences dialog's connection to the X server is gone"), std::string::npos) << err;
    EXPECT_EQ(GetPrefInt(kPrefOSCBasePort, -1), -1);
    EXPECT_EQ(parent->Children().size(), 1u) << "the editor is still open";
    EXPECT_NE(OpenDialog(), 0u) << "it opens again";
}

TEST_F(PreferencesDialogTest, PrefsPressedWhileOpenRaisesTheOpenDialog) {
    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    Display* d = display->Get();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, dialog, &attributes));
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, dialog, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    // A window of the same place and size, created later, lies on top of the dialog and hides it
    // completely.
    guitest::ParentWindow cover(d, x, y, attributes.width, attributes.height);
    ASSERT_EQ(Dialog(), dialog);
    const auto above = [&] {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XSync(d, False);
        XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &count);
        const std::vector<Window> order(children, children + count);
        if (children) XFree(children);
        // XQueryTree lists the windows from the bottom up, so the one found later in the list lies
        // higher.
        return std::find(order.begin(), order.end(), dialog) > std::find(order.begin(), order.end(), cover.Id());
    };
    ASSERT_FALSE(above()) << "the cover is on top";
    Xdotool({"mousemove", "14", "15", "click", "1"});
    EXPECT_TRUE(WaitFor(above)) << "the dialog was not raised";
    EXPECT_EQ(Dialogs(), std::vector<Window>{dialog}) << "one dialog, not a second";
}

TEST_F(PreferencesDialogTest, TheManualButtonStartsXdgOpenWithTheManualsAddress) {
    // xdg-open replaced by a script that records its arguments, environment and descriptors.
    const std::string bin = env.dir().mkdir("bin");
    const std::string record = env.dir().path() + "/record";
    // The descriptor list is written last, and the test waits for that file to have content; by
    // then the arguments and the environment are complete. Through exec, ls takes the shell's
    // place and shows the descriptors it inherited.
    env.dir().write("bin/xdg-open", "#!/bin/sh\nenv > '" + record + ".env'\nprintf '%s\\n' \"$@\" > '" +
                                        record + ".args'\nexec ls -l /proc/self/fd > '" + record + ".fds'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string path = std::string(getenv("PATH") ? getenv("PATH") : "");
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    setenv("LD_LIBRARY_PATH", "/nowhere/of/the/host", 1);
    // A descriptor of the host's that is not close-on-exec.
    const std::string marker = env.dir().write("host-descriptor-marker", "");
    // Opened without O_CLOEXEC, it would pass into any child that does not close it, and its file
    // name makes it easy to find in the list.
    const int leaked = open(marker.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 3);

    const Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    // Taken before the click, so that the comparison at the end finds xdg-open even as a zombie
    // that nobody waited for.
    const std::set<std::string> children = Children();
    Click(dialog, "vweb");
    const bool ran = WaitFor([&] { return fs::exists(record + ".fds") && !ReadFile(record + ".fds").empty(); });
    // The descriptor and the environment are put back before the first assertion that can leave
    // the test.
    close(leaked);
    setenv("PATH", path.c_str(), 1);
    unsetenv("LD_LIBRARY_PATH");
    ASSERT_TRUE(ran) << "xdg-open was not started";
    const std::string encoded = env.dir().path() + "/the%20bundle/Resources/manual/index.html";
    EXPECT_EQ(ReadFile(record + ".args"), "file://" + encoded + "\n");
    EXPECT_EQ(ReadFile(record + ".env").find("LD_LIBRARY_PATH"), std::string::npos);
    EXPECT_EQ(ReadFile(record + ".fds").find("host-descriptor-marker"), std::string::npos)
        << ReadFile(record + ".fds");
    EXPECT_EQ(Dialog(), dialog) << "the manual's button leaves the dialog open";
    EXPECT_TRUE(WaitFor([&] { return Children() == children; })) << "xdg-open was not reaped";
}

TEST_F(PreferencesDialogTest, AfterTheEditorClosedCommandsChangeOnlyFlagsAndPreferences) {
    Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    effect->Close();
    // The host calls no idle now: the timer thread pumps the dialog.
    Click(dialog, "tltp");
    EXPECT_TRUE(WaitFor([&] { return GetPrefInt(kPrefEnableFloatingTooltip, -1) == 1; }));
    TypePort(dialog, "7400");
    Click(dialog, "ok  ");
    ASSERT_TRUE(WaitFor([&] { return Dialog() == 0; }));
    EXPECT_EQ(GetPrefInt(kPrefOSCBasePort, -1), 7400);
    // Cleared after the port was taken and before the editor opens again, so a rewrite kept from
    // the time without an editor would show up in the lines that follow.
    log.Clear();
    ASSERT_NE(effect->Open(parent->AsEditorParent()), 0);
    for (int i = 0; i < 50; ++i) effect->Idle();
    EXPECT_TRUE(PortRewrites().empty()) << "a rewrite left over for the next editor";
}

TEST_F(PreferencesDialogTest, TheOwnerDestroyedWhileTheDialogIsOpenTakesItAlongAndLeavesNothing) {
    // Warm up: the timer thread starts with the first dialog and lives until the unload.
    Window dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    Click(dialog, "ok  ");
    ASSERT_TRUE(WaitFor([&] { return Dialog() == 0; }));
    effect->Close();
    std::thread([] {}).join();
    // The baseline is taken with the editor closed and the effect alive, after one dialog has come
    // and gone. What the first dialog sets up for good is therefore not counted as left behind.
    const guitest::Footprint before = guitest::FootprintOf(*parent);

    ASSERT_NE(effect->Open(parent->AsEditorParent()), 0);
    dialog = OpenDialog();
    ASSERT_NE(dialog, 0u);
    effect->Close();
    Click(dialog, "cndy");
    EXPECT_TRUE(WaitFor([&] { return GetPrefInt(kPrefEnableEyeCandy, -1) == 0; }));
    // The effect is destroyed while its editor is closed and the dialog still open. From here on
    // WaitFor has nothing to idle, so the dialog must disappear without the host's help.
    effect.reset();
    EXPECT_TRUE(WaitFor([&] { return Dialog() == 0; })) << "the dialog outlived its owner";
    EXPECT_EQ(guitest::Difference(before, guitest::FootprintOf(*parent)), "");
}

TEST_F(PreferencesDialogTest, AnInterfaceFileThatIsNotThereOrBrokenKeepsTheDialogClosed) {
    const struct {
        const char* content;  // null: no file
        const char* message;
    } cases[] = {{nullptr, "cannot read"},
                 {"{\"windows\": {}}", "no window \"Dialog\" in .windows"},
                 {"{\"windows\": {\"Dialog\": {\"title\": \"x\", \"width\": 10, \"height\": 10, "
                  "\"font\": {\"file\": \"no/such/face.ttf\", \"size\": 9}, \"controls\": []}}}",
                  "the font \"no/such/face.ttf\" is in no fonts folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Removing a file that is already gone is no error, which the second case needs after the
        // first wrote none.
        fs::remove(bundle + "/Resources/windows.json");
        if (c.content) std::ofstream(bundle + "/Resources/windows.json") << c.content;
        testing::internal::CaptureStderr();
        Xdotool({"mousemove", "14", "15", "click", "1"});
        // Nothing is expected to appear, so there is no condition to wait for; a fixed 100 idles,
        // at least 200 milliseconds, give the press time to be handled.
        for (int i = 0; i < 100; ++i) {
            effect->Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("the preferences dialog does not open"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(Dialog(), 0u);
        EXPECT_EQ(parent->Children().size(), 1u) << "the editor is still open";
    }
}

TEST_F(PreferencesDialogTest, WithoutADisplayItSaysSoAndTheEditorLivesOn) {
    // The click reaches the editor's connection; the press is handled at the next idle, when
    // the dialog's own connection finds no server.
    Xdotool({"mousemove", "14", "15", "click", "1"});
    // Copied into a string, because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string server = getenv("DISPLAY");
    setenv("DISPLAY", ":65000", 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) {
        effect->Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Put back before the checks, so that the last one can open the dialog on the real server.
    setenv("DISPLAY", server.c_str(), 1);
    EXPECT_NE(err.find("cannot open the X display \":65000\"; the preferences dialog does not open"),
              std::string::npos) << err;
    EXPECT_EQ(Dialog(), 0u);
    EXPECT_EQ(parent->Children().size(), 1u) << "the editor is still open";
    EXPECT_NE(OpenDialog(), 0u) << "it opens once there is a display";
}

}  // namespace
