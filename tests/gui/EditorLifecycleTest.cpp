// The editor's life in a host, through the fixture module's entry point: what effEditOpen
// answers, a second open, the host destroying its window first, the editor's connection
// killed from outside, many open and close cycles, two editors at once, parameters set
// from another thread all the while, and the X error handlers a host had before.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "GuiTestSupport.h"
#include "adaptor/Preferences.h"
#include "support/XvfbServer.h"

// POSIX leaves this declaration to the program. RunCommand passes it to posix_spawnp, so a spawned
// tool sees the environment as it stands at that moment, DISPLAY included.
extern char** environ;

namespace {

using namespace guitest;

class EditorLifecycle : public HostWindowTest {
protected:
    void SetUp() override {
        HostWindowTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(FixtureModule().isLoaded()) << FixtureModule().error();
    }

    // Opens the effect's editor in the window and waits until it has heard of its first
    // expose and drawn its first frame.
    void OpenAndShow(FixtureEffect& effect, ParentWindow& window) {
        // A failed ASSERT in this helper returns from the helper alone and the calling test runs
        // on, so code after a call that indexes Children()[0] depends on the open having worked.
        ASSERT_EQ(effect.Open(window.AsEditorParent()), 1);
        ASSERT_EQ(window.Children().size(), 1u);
        const Window editor = window.Children()[0];
        ASSERT_TRUE(effect.IdleUntil(log, [](const auto& l) { return !Matching(l, "window 2 ").empty(); }));
        ASSERT_TRUE(effect.IdleUntilTrue([&] { return FramesOf(display->Get(), editor).finished >= 1; }));
        // What a test finds in the log afterwards was written after this first frame. The log is
        // shared, so the lines of an editor opened earlier are dropped as well.
        log.Clear();
    }

    // What the process holds once an editor has been open and drawn: the first open loads
    // what stays loaded (Xlib's locale data, the GL driver).
    Footprint AfterAWarmUp(FixtureEffect& effect) {
        OpenAndShow(effect, *parent);
        effect.Close();
        // Counted with the editor closed again, so the footprint it is compared with later has to
        // be taken with the editors closed too.
        return FootprintOf(*parent);
    }
};

// "com.Ornu.Wzgui<a number>.cntrl"
bool IsControlClassName(const std::string& name) {
    const std::string prefix = "com.Ornu.Wzgui", suffix = ".cntrl";
    // The prefix has 14 characters and the suffix 6, so a name needs at least 21 to leave room for
    // a number. The length check comes first, since it also keeps the subtraction of the sizes
    // below from wrapping around.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    size_t used = 0;
    std::stol(number, &used);
    // stol stops at the first character that is no digit and reports how many it read.
    // "com.Ornu.Wzgui42.cntrl" leaves "42", of which 2 of 2 are read, and passes; with "4x" only 1
    // of 2 is read and the name is refused.
    return used == number.size();
}

std::string ClassOf(Display* display, Window window) {
    XClassHint hint{nullptr, nullptr};
    // A window without a class gives an empty string. On success Xlib allocates both strings and
    // the caller frees each with XFree, so the class is copied into a std::string first.
    if (!XGetClassHint(display, window, &hint)) return {};
    std::string name = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return name;
}

TEST_F(EditorLifecycle, OpenAnswersWhetherTheEditorOpened) {
    FixtureEffect effect;
    ERect* rect = nullptr;
    ASSERT_EQ(effect.Plugin().dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, kEditorWidth) << "known before the editor opens";
    EXPECT_EQ(rect->bottom - rect->top, kEditorHeight);
    EXPECT_TRUE(effect.Plugin().effect()->flags & effFlagsHasEditor);

    EXPECT_EQ(effect.Open(nullptr), 0);
    // An id the server has not given out: the host's own, far above its windows.
    EXPECT_EQ(effect.Open(reinterpret_cast<void*>(parent->Id() + 0x10000)), 0);
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":65000", 1);  // no server there
    EXPECT_EQ(effect.Open(parent->AsEditorParent()), 0);
    // Put back before the last open of this test, which has to reach the real server.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(parent->Children().empty());
    effect.Idle();   // nothing open: nothing to do
    effect.Close();

    // The same effect that has refused three opens must still open, so a failed attempt may leave
    // no state behind that blocks the next.
    EXPECT_EQ(effect.Open(parent->AsEditorParent()), 1);
    EXPECT_EQ(parent->Children().size(), 1u);
    effect.Close();
    EXPECT_TRUE(parent->Children().empty()) << "gone when effEditClose returns";
}

TEST_F(EditorLifecycle, ASecondOpenClosesTheFirst) {
    FixtureEffect effect;
    ParentWindow other(display->Get(), 500, 0, kEditorWidth, kEditorHeight);
    OpenAndShow(effect, *parent);
    ASSERT_EQ(parent->Children().size(), 1u);
    // There is no Close in between: this open alone has to take the first window down before the
    // child counts below are checked.
    OpenAndShow(effect, other);
    EXPECT_TRUE(parent->Children().empty());
    EXPECT_EQ(other.Children().size(), 1u);
    effect.Close();
    EXPECT_TRUE(other.Children().empty());
}

TEST_F(EditorLifecycle, ThousandsOfParameterChangesWhileOpeningAndClosing) {
    FixtureEffect effect;
    // Some runtimes start a helper thread of their own on the process's first thread
    // creation (ThreadSanitizer does): let that happen before the count.
    std::thread([] {}).join();
    // Taken before the automation thread starts and compared after it is joined, so that thread is
    // in neither count.
    const Footprint before = FootprintOf(*parent);
    std::atomic<bool> stop{false};
    std::atomic<long> sets{0};
    // The host's automation, at full rate on a thread of its own.
    std::thread automation([&] {
        for (long i = 0; !stop.load(); ++i) {
            // Walks parameters 0 to 18 and values 0.00 to 0.99 at once: i = 137 sets parameter 4
            // to 0.37. As 19 and 100 share no factor, a pair comes back only after 1900 steps.
            effect.Plugin().setParameter(int(i % 19), float(i % 100) / 100.0f);
            // Relaxed order is enough, since the total is read only after join, which orders
            // everything the thread did before it.
            sets.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_EQ(effect.Open(parent->AsEditorParent()), 1) << "cycle " << cycle;
        // Nothing here waits for a frame, so the close may come while the editor is still starting
        // up.
        for (int i = 0; i < 5; ++i) effect.Idle();
        effect.Close();
        effect.Idle();  // closed: the queued changes go nowhere
    }
    // The thread uses the effect, so it has to be stopped and joined before the effect goes out of
    // scope at the end of the test.
    stop = true;
    automation.join();
    EXPECT_GT(sets.load(), 50);
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

TEST_F(EditorLifecycle, FiftyOpenAndCloseCyclesWithDrawingLeaveNothingBehind) {
    FixtureEffect effect;
    const Footprint before = AfterAWarmUp(effect);
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_EQ(effect.Open(parent->AsEditorParent()), 1) << "cycle " << cycle;
        ASSERT_EQ(parent->Children().size(), 1u) << "cycle " << cycle;
        const Window editor = parent->Children()[0];
        ASSERT_TRUE(effect.IdleUntilTrue([&] { return FramesOf(display->Get(), editor).finished >= 1; }))
            << "cycle " << cycle << " drew nothing";
        effect.Close();
    }
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

TEST_F(EditorLifecycle, TwoEditorsDrawAtOnce) {
    // Set before any editor opens. Frames then go on without input, which the wait for 20 more
    // from each editor depends on.
    SetPrefInt(kPrefEnableConstantRedraw, 1);
    // Outlives both footprints, so what this instance holds counts the same in each; the two
    // effects under test live in the inner scope and are gone by the second count.
    FixtureEffect warmUp;
    const Footprint before = AfterAWarmUp(warmUp);
    {
        FixtureEffect first, second;
        ParentWindow other(display->Get(), 500, 0, kEditorWidth, kEditorHeight);
        OpenAndShow(first, *parent);
        OpenAndShow(second, other);
        const Window a = parent->Children()[0], b = other.Children()[0];
        // The starting counts are read once both editors are up, so the 20 frames asked for are
        // frames drawn side by side.
        const long startA = FramesOf(display->Get(), a).finished, startB = FramesOf(display->Get(), b).finished;
        // IdleUntilTrue idles only the first effect. The condition idles the second one itself, so
        // both get their idle calls from this one thread, as in a host with two editors.
        ASSERT_TRUE(first.IdleUntilTrue([&] {
            second.Idle();
            return FramesOf(display->Get(), a).finished >= startA + 20 &&
                   FramesOf(display->Get(), b).finished >= startB + 20;
        })) << "both keep drawing";
        const Picture pa(display->Get(), a), pb(display->Get(), b);
        EXPECT_TRUE(pa.SameIn(pb, 0, 20, 400, 300)) << "and draw the same";
        EXPECT_GT(pa.CountOtherThan(0, 100, 140, 160, 170), 1000) << "the label plate";
        first.Close();
        second.Close();
    }
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

TEST_F(EditorLifecycle, ClosedWhileTheHostsWindowIsHidden) {
    SetPrefInt(kPrefEnableConstantRedraw, 1);
    FixtureEffect effect;
    const Footprint before = AfterAWarmUp(effect);
    OpenAndShow(effect, *parent);
    const Window editor = parent->Children()[0];
    parent->Unmap();
    ASSERT_TRUE(effect.IdleUntilLine(log, "window 23 0x0"));
    // Constant redraw is on, so frames that stop show that hiding put the task to sleep, not
    // merely that there was nothing new to draw. The editor has to have heard of the unmapping
    // first, hence the wait before this one.
    ASSERT_TRUE(effect.IdleUntilFramesStop(display->Get(), editor)) << "hidden, it sleeps";
    testing::internal::CaptureStdout();
    effect.Close();  // the quit bit wakes the sleeping task
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("DestroyRenderTask timeout"), std::string::npos) << out;
    // The first footprint was taken with the window mapped, so it is mapped again before the
    // second.
    parent->Map();
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

// A frame that the fixture holds while the stall file exists.
class StalledFrame {
public:
    // Made before the editor under test opens, because the path reaches the fixture through the
    // environment. Nothing stalls yet: the file itself appears only in Hold.
    explicit StalledFrame(const EventLog& log) : m_path(m_dir.path() + "/stall"), m_log(log) {
        setenv("SORAVEL_GUI_TEST_STALL", m_path.c_str(), 1);
    }
    ~StalledFrame() {
        // Also runs when an ASSERT leaves the test early, so a render task is not left held. After
        // an earlier Release there is no file to remove, and that failure is ignored.
        Release();
        Forget();
    }
    // Editors opened from now on do not stall.
    void Forget() { unsetenv("SORAVEL_GUI_TEST_STALL"); }
    // Holds the next frame and waits until the render task is inside it.
    bool Hold(FixtureEffect& effect, Display* display, Window editor) {
        // The file has to be there before the expose below asks for a frame, or that frame could
        // pass without stalling.
        m_dir.write("stall", "");
        // Clearing one pixel with exposures set to True makes the server send an Expose, which
        // asks the editor for a frame. Xlib buffers requests, so without the flush the clear could
        // stay unsent while the wait below runs.
        XClearArea(display, editor, 0, 0, 1, 1, True);
        XFlush(display);
        return effect.IdleUntilLine(m_log, "stall begins");
    }
    void Release() { std::remove(m_path.c_str()); }

private:
    // Declared before m_path, because members are built in this order and the path is made from
    // the directory.
    testsupport::TempDir m_dir;
    std::string m_path;
    // Only a reference, so the log has to outlive this object.
    const EventLog& m_log;
};

TEST_F(EditorLifecycle, ClosedDuringAFrameTheTaskEndsThatFrameFirst) {
    FixtureEffect effect;
    const Footprint before = AfterAWarmUp(effect);
    StalledFrame stall(log);
    OpenAndShow(effect, *parent);
    ASSERT_TRUE(stall.Hold(effect, display->Get(), parent->Children()[0]));
    // Close blocks this thread while the frame is held, so another one has to remove the file. The
    // 300 ms give the close time to start waiting and stay far below the 10 seconds after which it
    // gives up.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stall.Release();
    });
    testing::internal::CaptureStdout();
    effect.Close();
    const std::string out = testing::internal::GetCapturedStdout();
    release.join();
    EXPECT_GE(Find(log.Lines(), "stall ends"), 0) << "the close waited for the frame";
    EXPECT_EQ(out.find("DestroyRenderTask timeout"), std::string::npos) << out;
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

TEST_F(EditorLifecycle, ATaskThatDoesNotStopIsLeftToEndOnItsOwn) {
    FixtureEffect effect;
    std::thread([] {}).join();
    const Footprint before = AfterAWarmUp(effect);
    {
        StalledFrame stall(log);
        OpenAndShow(effect, *parent);
        ASSERT_TRUE(stall.Hold(effect, display->Get(), parent->Children()[0]));
        testing::internal::CaptureStdout();
        effect.Close();  // gives up after 10 seconds
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("DestroyRenderTask timeout on shutdown\n"), std::string::npos) << out;
        EXPECT_TRUE(parent->Children().empty()) << "the window is gone all the same";
        // Find answers -1 for a line that is not there: the frame is still held although Close has
        // returned.
        EXPECT_EQ(Find(log.Lines(), "stall ends"), -1);

        // The host goes on: the editor opens again, while the first task still waits.
        stall.Forget();
        // The stall file still exists at this point. Without the Forget before it, the new
        // editor's first frame would be held as well and this wait for a finished frame would
        // fail.
        OpenAndShow(effect, *parent);
        effect.Close();
        stall.Release();
    }
    // Its frame over, the task sees the quit, shuts its GL down and ends.
    ASSERT_TRUE(effect.IdleUntilLine(log, "stall ends"));
    // The fixture logs the end of the stall before the task has shut down, and no one joins that
    // task any more. So the footprint is polled every 20 ms until it matches or 10 seconds have
    // passed.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Difference(before, FootprintOf(*parent)).empty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Compared once more so that a failure prints what is still held.
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

TEST_F(EditorLifecycle, TwoInstancesEditorsHaveClassesOfTheirOwn) {
    const Footprint before = FootprintOf(*parent);
    {
        FixtureEffect first, second;
        ParentWindow other(display->Get(), 500, 0, kEditorWidth, kEditorHeight);
        OpenAndShow(first, *parent);
        OpenAndShow(second, other);
        ASSERT_EQ(parent->Children().size(), 1u);
        ASSERT_EQ(other.Children().size(), 1u);
        const std::string a = ClassOf(display->Get(), parent->Children()[0]);
        const std::string b = ClassOf(display->Get(), other.Children()[0]);
        EXPECT_TRUE(IsControlClassName(a)) << a;
        EXPECT_TRUE(IsControlClassName(b)) << b;
        EXPECT_NE(a, b);

        // Both take their own input.
        Xdotool(MoveTo(50, 230));
        Xdotool({"click", "1"});
        ASSERT_TRUE(first.IdleUntilLine(log, "knob MouseDown 50 230 0x0"));
        second.Idle();
        // These are screen coordinates: x 550 is 50 inside the window that starts at 500, and y 70
        // from the top comes back as 230 in the editor's own coordinates, so this is the same knob
        // as in the first editor.
        Xdotool({"mousemove", "550", "70"});
        Xdotool({"click", "1"});
        // Both editors write to one log and their lines read the same, so the second click is
        // recognised by the count reaching 2.
        ASSERT_TRUE(second.IdleUntil(log, [](const auto& l) {
            return Matching(l, "knob MouseDown 50 230 0x0").size() == 2;
        }));
        first.Close();
        EXPECT_EQ(other.Children().size(), 1u) << "closing one leaves the other";
        second.Close();
        Xdotool({"mousemove", "1000", "2000"});
    }
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
}

TEST_F(EditorLifecycle, TheHostDestroyingItsWindowFirst) {
    SetPrefInt(kPrefEnableConstantRedraw, 1);  // the render task goes on drawing into it
    FixtureEffect effect;
    const Footprint before = AfterAWarmUp(effect);
    // Once with the editor having heard of it, once closed before it could.
    for (const bool idleFirst : {true, false}) {
        // A window of the test's own, because the fixture's parent has to survive for the
        // footprints and the last open.
        auto window = std::make_unique<ParentWindow>(display->Get(), 0, 0, kEditorWidth, kEditorHeight);
        OpenAndShow(effect, *window);
        // X destroys the children along with a window, so the editor's window disappears too while
        // its render task may be in the middle of a frame.
        window->Destroy();
        // Twenty idles 10 ms apart leave about 200 ms for the news to arrive. In the other round,
        // Close itself is the first call to meet the missing window.
        if (idleFirst)
            for (int i = 0; i < 20; ++i) {
                effect.Idle();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        effect.Close();
        effect.Idle();
    }
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
    OpenAndShow(effect, *parent);
    EXPECT_EQ(parent->Children().size(), 1u) << "the editor opens again";
    effect.Close();
}

void RunCommand(const std::vector<std::string>& command) {
    // posix_spawnp wants pointers to writable characters, so the arguments are copied. The
    // pointers stay valid because args is not changed after they are taken, and the null at the
    // end closes the list.
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns an error number instead of setting errno. A program that cannot be run may also show
    // up only as a child that exits with 127, which the status check below catches.
    ASSERT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command[0] << " failed";
}

TEST_F(EditorLifecycle, TheEditorsConnectionKilledFromOutside) {
    FixtureEffect effect;
    OpenAndShow(effect, *parent);
    effect.Close();
    const Footprint before = FootprintOf(*parent);
    for (int round = 0; round < 2; ++round) {
        OpenAndShow(effect, *parent);
        ASSERT_EQ(parent->Children().size(), 1u);
        char id[32];
        // xkill has the server close the connection of the client that created this id. The
        // editor's window belongs to the editor's own connection, so the host's connection, which
        // made the parent, is spared.
        std::snprintf(id, sizeof id, "0x%lx", parent->Children()[0]);
        // Mid-gesture the second time: the host's edit gesture must still be closed.
        if (round == 1) {
            Xdotool(MoveTo(50, 230));
            Xdotool({"mousedown", "1"});
            // The kill may come only after the host has heard beginEdit, otherwise there would be
            // no open gesture to close.
            ASSERT_TRUE(effect.IdleUntilLine(log, "host beginEdit 0"));
        }
        RunCommand({"xkill", "-id", id});
        for (int i = 0; i < 20 && !parent->Children().empty(); ++i) effect.Idle();
        for (int i = 0; i < 5; ++i) effect.Idle();
        EXPECT_TRUE(parent->Children().empty());
        if (round == 1) {
            Xdotool({"mouseup", "1"});
            // The effect has not been idled since the button went up, so this endEdit comes from
            // the idles after the kill and not from the release.
            EXPECT_GE(Find(log.Lines(), "host endEdit 0"), 0);
        }
        effect.Close();  // the host does not know yet
        effect.Idle();
    }
    EXPECT_EQ(Difference(before, FootprintOf(*parent)), "");
    OpenAndShow(effect, *parent);
    EXPECT_EQ(parent->Children().size(), 1u) << "the editor opens again";
    effect.Close();
}

// A server of its own, without GLX (as some remote displays are).
TEST(EditorWithoutGLX, OpensDrawingNothingAndTakesClicks) {
    testsupport::XvfbServer& server = testsupport::PrivateXServer();
    if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
    const std::string display = server.Display();
    testsupport::IsolatedEnvironment env;
    EventLog log;
    {
        // Declared first and so destroyed last: the effect, the window and the host's connection
        // are gone before the server they use stops.
        testsupport::XvfbServer plain({"-extension", "GLX"});
        ASSERT_TRUE(plain.Running()) << plain.Error();
        HostDisplay host;
        ParentWindow window(host.Get(), 0, 0, kEditorWidth, kEditorHeight);
        FixtureEffect effect;
        testing::internal::CaptureStdout();
        EXPECT_EQ(effect.Open(window.AsEditorParent()), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("AGL: the X server has no GLX"), std::string::npos) << out;
        // OpenAndShow cannot be used here, since it waits for a finished frame and without GLX
        // none is drawn.
        ASSERT_TRUE(effect.IdleUntilLine(log, "window 2 0x0"));
        Xdotool(MoveTo(50, 230));
        Xdotool({"click", "1"});
        EXPECT_TRUE(effect.IdleUntilLine(log, "host endEdit 0")) << "the knob's gesture";
        effect.Close();
        EXPECT_TRUE(window.Children().empty());
    }
    // Later tests in this process use the shared server, so its name, saved before the second
    // server started, is put back.
    setenv("DISPLAY", display.c_str(), 1);
}

// ---- X error handlers --------------------------------------------------------------------

int g_hostErrors = 0;
// Replaces Xlib's default handler, which prints the error and ends the process. Xlib ignores the
// value returned.
int HostErrorHandler(Display*, XErrorEvent*) {
    ++g_hostErrors;
    return 0;
}
int HostIOErrorHandler(Display*) { return 0; }

int g_laterErrors = 0;
XErrorHandler g_laterPrevious = nullptr;
int LaterErrorHandler(Display* display, XErrorEvent* error) {
    ++g_laterErrors;
    // Passes the error to whichever handler was in place when this one was installed, as a
    // well-behaved library does.
    return g_laterPrevious ? g_laterPrevious(display, error) : 0;
}

void MakeBadWindowError(Display* display) {
    // No window has this id, so the server answers with BadWindow. Errors arrive asynchronously:
    // XSync waits for the answer, so the handler has run by the time this returns, and False keeps
    // queued events.
    XMapWindow(display, 0x7ffffff0);
    XSync(display, False);
}

TEST_F(EditorLifecycle, TheHostsErrorsGoOnToItsOwnHandler) {
    // Installed before the editor opens, so these are the handlers the editor finds and has to
    // hand errors on to.
    const XErrorHandler original = XSetErrorHandler(HostErrorHandler);
    const XIOErrorHandler originalIO = XSetIOErrorHandler(HostIOErrorHandler);
    {
        FixtureEffect effect;
        OpenAndShow(effect, *parent);
        g_hostErrors = 0;
        MakeBadWindowError(display->Get());
        EXPECT_EQ(g_hostErrors, 1) << "an error on the host's connection reaches the host";
        effect.Close();
    }
    // XSetErrorHandler returns the handler it replaces, so one call both checks who was installed
    // and restores the original.
    EXPECT_EQ(XSetErrorHandler(original), HostErrorHandler) << "the editor's handler is gone";
    EXPECT_EQ(XSetIOErrorHandler(originalIO), HostIOErrorHandler);
}

// A module of its own: unloading is seen only when nothing else holds it.
TEST(EditorUnload, AHandlerInstalledOverTheEditorsKeepsTheModuleLoaded) {
    testsupport::XvfbServer& server = testsupport::PrivateXServer();
    if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
    testsupport::IsolatedEnvironment env;
    EventLog log;
    HostDisplay display;
    ParentWindow parent(display.Get(), 0, 0, kEditorWidth, kEditorHeight);
    const std::string path = testsupport::FixtureModulePath("GuiTestEffect");
    // RTLD_NOLOAD gives a handle only if the module is loaded already. That handle counts as a
    // reference, so it has to be closed again or it would keep the module in memory itself.
    if (void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "the fixture module is loaded in this process already (CTest runs this "
                        "test in a process of its own)";
    }
    KeepTheGLDriverLoaded();
    const XErrorHandler original = XSetErrorHandler(HostErrorHandler);

    // The order matters: the second round leaves the module loaded, after which the check for
    // unloading could no longer pass.
    for (const bool installLater : {false, true}) {
        {
            host::PluginModule module(path);
            ASSERT_TRUE(module.isLoaded()) << module.error();
            // Declared after the module, so the effect is destroyed while the module's code is
            // still there.
            FixtureEffect effect(module);
            ASSERT_EQ(effect.Open(parent.AsEditorParent()), 1);
            effect.Idle();
            // Put on top after the editor has opened, so the handler saved here is the module's.
            // At Close the editor's handler is no longer the current one and cannot simply be
            // taken back.
            if (installLater) g_laterPrevious = XSetErrorHandler(LaterErrorHandler);
            effect.Close();
        }
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!installLater) {
            EXPECT_EQ(still, nullptr) << "unloaded when its handlers could be taken back";
            EXPECT_EQ(XSetErrorHandler(HostErrorHandler), HostErrorHandler);
        } else {
            EXPECT_NE(still, nullptr) << "kept loaded: the later handler calls the module's";
            // One error now has to travel from LaterErrorHandler through the module's handler to
            // HostErrorHandler, which raises each count by exactly one.
            g_hostErrors = g_laterErrors = 0;
            MakeBadWindowError(display.Get());
            EXPECT_EQ(g_laterErrors, 1);
            EXPECT_EQ(g_hostErrors, 1) << "through the module's handler to the one before it";
        }
        if (still) dlclose(still);
    }
    XSetErrorHandler(original);
}

}  // namespace
