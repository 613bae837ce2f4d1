// soravel-host edit: the fixture module's editor in a window of the host's own on the private
// X server, closed as a window manager closes it (WM_DELETE_WINDOW) or by a signal, and its
// settled frame written as a PNG file.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stb/stb_image.h>

#include <map>
#include <memory>
#include <optional>

#include "HostProcess.h"
#include "adaptor/Preferences.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace {

using namespace hosttest;

// The fixture editor's surface, and its plate (100, 140)–(160, 170), drawn in (0.2, g, 0.3).
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kPlateX = 130;
// Image rows count down from the top while the plate's y runs up from the bottom: its middle, (140
// + 170) / 2 = 155, falls on row 300 - 155 = 145.
constexpr int kPlateRowFromTop = kHeight - 155;

// The members are built anew for each test, so preferences and files of one test don't reach the
// next.
class EditCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::XvfbServer& server = testsupport::PrivateXServer();
        // Skipping in SetUp also keeps the test body from running, so the tests can count on a
        // display.
        if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
        env.LinkSystemFonts();
        // Set before the test body launches a host, so that the value is in place when the child
        // starts.
        SetPrefInt(kPrefEnableConstantRedraw, 0);
    }

    std::vector<std::string> Edit(const std::vector<std::string>& args) const {
        // PipedChild takes the whole command line, so the host's path comes first; RunHost adds
        // that path itself.
        std::vector<std::string> words{testsupport::BuildDir() + "/soravel-host", "edit",
                                       m_fixture};
        words.insert(words.end(), args.begin(), args.end());
        return words;
    }

    testsupport::IsolatedEnvironment env;
    testsupport::TempDir dir;
    const std::string m_fixture = testsupport::FixtureModulePath("GuiTestEffect");
};

/// Sends what a window manager sends when the user clicks the window's close button.
void SendDeleteWindow(Display* display, Window window) {
    // Zeroed, so the timestamp in data.l[1] is 0, which X reads as CurrentTime.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Without the flush the request could stay in Xlib's buffer while the caller waits for the
    // host to end.
    XFlush(display);
}

/// The top-level windows of the screen whose class is the host's.
std::vector<Window> HostWindows(Display* display) {
    Window root = 0, parent = 0;
    Window* list = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    // Lists direct children of the root only; a window reparented into a window manager's frame
    // would not be found.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &list, &count);
    for (unsigned i = 0; i < count; ++i) {
        XClassHint hint{};
        // Fails for a window without WM_CLASS, and then there are no strings to free.
        if (XGetClassHint(display, list[i], &hint)) {
            if (std::string(hint.res_class) == "soravel-host") found.push_back(list[i]);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (list) XFree(list);
    return found;
}

TEST_F(EditCommandTest, TheScreenshotIsTheEditorsSettledFrame) {
    const std::string shot = dir.path() + "/editor.png";
    RunOptions options;
    // With a screenshot the host should end by itself; the limit keeps a hung one from blocking
    // the tests.
    options.timeLimitSeconds = 60;
    const HostRun run = RunHost({"edit", m_fixture, "--screenshot", shot}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("  editor     400 x 300\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  screenshot " + shot + " (400 x 300)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n  ran "), std::string::npos) << run.out;

    int width = 0, height = 0, channels = 0;
    // The last argument makes stb_image deliver three bytes a pixel whatever the file holds;
    // `channels` still gets the file's own count.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load(shot.c_str(), &width, &height, &channels, 3), stbi_image_free);
    ASSERT_TRUE(pixels) << shot;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    // Three bytes a pixel, rows without padding: (145 * 400 + 130) * 3 = byte 174390.
    const unsigned char* plate = pixels.get() + (size_t(kPlateRowFromTop) * kWidth + kPlateX) * 3;
    // 0.2 * 255 = 51 and 0.3 * 255 = 76.5, with 2 allowed for rounding. Green varies, so it only
    // has to exceed red.
    EXPECT_NEAR(plate[0], 51, 2);
    EXPECT_NEAR(plate[2], 77, 2);
    EXPECT_GT(plate[1], plate[0]);
    // The editor closed with the picture: no window of the host is left.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(HostWindows(display).empty());
    XCloseDisplay(display);
}

TEST_F(EditCommandTest, ClosingTheWindowEndsTheRunAndUnloadsThePlugin) {
    testsupport::PipedChild host(Edit({}));
    // The window is looked up only after this line, when the host has reported that it is editing.
    ASSERT_TRUE(host.lineWith("Editing;", true, 30000));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const std::vector<Window> windows = HostWindows(display);
    ASSERT_EQ(windows.size(), 1u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, windows[0], &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);
    // IsViewable means that the window and its ancestors are all mapped, not merely created.
    EXPECT_EQ(attributes.map_state, IsViewable);
    SendDeleteWindow(display, windows[0]);
    EXPECT_EQ(host.wait(60), 0);
    // Read after the wait, so that it includes what the host printed while closing.
    const std::string& out = host.output();
    EXPECT_NE(out.find("Closing (the window was closed).\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  ran "), std::string::npos) << out;
    EXPECT_TRUE(HostWindows(display).empty());
    XCloseDisplay(display);
}

TEST_F(EditCommandTest, SigtermClosesTheEditor) {
    testsupport::PipedChild host(Edit({}));
    ASSERT_TRUE(host.lineWith("Editing;", true, 30000));
    // Sent only after the "Editing;" line: a SIGTERM that arrives before a process handles it
    // kills it by default.
    host.signal(SIGTERM);
    EXPECT_EQ(host.wait(60), 0);
    EXPECT_NE(host.output().find("Closing (SIGTERM).\n"), std::string::npos) << host.output();
}

TEST_F(EditCommandTest, TheUsageNamesTheScreenshotAndTheSharedOptions) {
    const HostRun run = RunHost({"edit", "--help"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The space after "--set" keeps "--set-normalized" from satisfying that entry.
    for (const char* option :
         {"--screenshot FILE", "--program", "--set ", "--set-normalized", "--rate", "--block"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option << " in\n" << run.out;
}

TEST_F(EditCommandTest, MistakesAreReported) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> environment;
        int exitCode;
        std::string message;
    };
    // The parent of this path is a regular file, so creating the picture fails even for root, whom
    // folder permissions would not stop.
    const std::string notAFolder = dir.write("file", "x") + "/shot.png";
    // Exit code 1 stands for a run that failed, 2 for a command line that is incomplete. A nullopt
    // removes DISPLAY from the child, which then reports an empty name.
    const std::vector<Case> cases = {
        {{"edit", m_fixture}, {{"DISPLAY", std::nullopt}}, 1, "cannot open the X display \"\""},
        {{"edit", m_fixture}, {{"DISPLAY", ":99999"}}, 1, "cannot open the X display \":99999\""},
        {{"edit", testsupport::FixtureModulePath("AdaptorTestEffect"), "--screenshot", "x.png"},
         {},
         1,
         "the plug-in has no editor"},
        {{"edit", m_fixture, "--screenshot", notAFolder}, {}, 1, "cannot write the PNG file"},
        {{"edit", m_fixture, "--screenshot"}, {}, 2, "--screenshot"},
        {{"edit"}, {}, 2, "give the plug-in module"},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.environment = c.environment;
        // Should the mistake go unnoticed, a case without a screenshot would leave the editor open
        // until someone closed it.
        options.timeLimitSeconds = 60;
        const HostRun run = RunHost(c.args, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
