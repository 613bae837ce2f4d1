/*
 * Opens plugin editors in a window on a private X server and measures what their opening and
 * drawing cost. A Stage prepares the server, host window and module, an Instance opens an editor
 * in that window, and WaitForFrames and Watch read its count of finished frames. Callers check
 * Stage::error first, because display and module can be null when it is set.
 */
#include "EditorStage.h"

#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <GL/glew.h>

#include "adaptor/Preferences.h"
#include "platform/glx/GLContext.h"
#include "platform/glx/GLPixelFormat.h"
#include "platform/x11/X11Connection.h"
#include "support/EditorFrames.h"
#include "support/XvfbServer.h"

namespace benchstage {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ServerCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces and parentheses, so fields are counted from the last
    // one; skipping two characters lands on field 3. Fields 14 and 15 are clock ticks: 250 and 50
    // at 100 ticks a second give 3.0 seconds.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

Stage::Stage(const std::string& fixture)
    : Stage(testsupport::FixtureModulePath(fixture), 400, 300) {}

Stage::Stage(const std::string& modulePath, int width, int height) {
    testsupport::XvfbServer& server = testsupport::PrivateXServer();
    if (!server.Running()) {
        error = "no private X server: " + server.Error();
        return;
    }
    env.LinkSystemFonts();
    setenv("SORAVEL_TEST_FRAME_COUNTER", "1", 1);
    display = XOpenDisplay(nullptr);
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                 unsigned(height), 0, 0, 0);
    XMapWindow(display, parent);
    // The server must have the window before another connection, such as the one in
    // BareContextFirstFrame, names it as a parent; separate connections have no order between
    // them.
    XSync(display, False);
    module = std::make_unique<host::PluginModule>(modulePath);
    if (!module->isLoaded()) error = module->error();
}

Stage::~Stage() {
    // Left to the member destructors, the module would go after XCloseDisplay. Instances must be
    // gone by now, since their destructors still call the plugin.
    module.reset();
    if (display) XCloseDisplay(display);
}

Window Stage::Editor() const {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window editor = 0;
    // XQueryTree lists children from the bottom of the stacking order up, so among several this
    // picks the lowest.
    if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) editor = children[0];
    if (children) XFree(children);
    return editor;
}

bool Stage::WaitForFrames(Window editor, long frames) const {
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (testsupport::FramesOf(display, editor).finished < frames)
        if (Clock::now() > limit) return false;
    return true;
}

Instance::Instance(Stage& stage)
    : m_stage(stage), m_plugin(std::make_unique<host::Plugin>(stage.module->instantiate(host::StandardHostCallback))) {
    m_plugin->start(44100, 512);
}

// Sent even when Open failed or was not called; m_plugin is still alive, as members are destroyed
// after this body.
Instance::~Instance() { m_plugin->dispatch(effEditClose); }

bool Instance::Open() const {
    return m_plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_stage.parent)) == 1;
}

void Instance::Idle() const { m_plugin->dispatch(effEditIdle); }

FrameCost Watch(Stage& stage, Window editor, std::chrono::seconds duration) {
    const pid_t server = testsupport::PrivateXServer().Pid();
    const long before = testsupport::FramesOf(stage.display, editor).finished;
    const double cpuBefore = ProcessCpuSeconds(), serverBefore = ServerCpuSeconds(server);
    const auto start = Clock::now();
    std::this_thread::sleep_for(duration);
    // Rates divide by the measured time, since the sleep may overrun. With 180 frames and 0.9 s of
    // CPU in 3 s: 60 frames per second, 30 percent, 5 ms per frame.
    const double wall = Seconds(Clock::now() - start);
    const double frames = double(testsupport::FramesOf(stage.display, editor).finished - before);
    const double cpu = ProcessCpuSeconds() - cpuBefore, serverCpu = ServerCpuSeconds(server) - serverBefore;
    FrameCost cost;
    cost.framesPerSecond = frames / wall;
    cost.cpuPercent = 100 * cpu / wall;
    cost.serverCpuPercent = 100 * serverCpu / wall;
    if (frames > 0) {
        cost.cpuMsPerFrame = 1e3 * cpu / frames;
        cost.serverMsPerFrame = 1e3 * serverCpu / frames;
    }
    return cost;
}

double BareContextFirstFrame(Stage& stage) {
    const auto start = Clock::now();
    Wz::X11Connection connection;
    Display* d = connection.Get();
    const int screen = DefaultScreen(d);
    const auto format = Wz::GLPixelFormat::ChooseForWindow(d, screen);
    XVisualInfo wanted{};
    wanted.visualid = format->visual.visualId;
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &wanted, &count);
    XSetWindowAttributes attributes{};
    // A window whose visual differs from its parent's needs a colormap made for that visual, or
    // its creation fails with BadMatch.
    attributes.colormap = XCreateColormap(d, RootWindow(d, screen), info->visual, AllocNone);
    const Window window = XCreateWindow(d, stage.parent, 0, 0, 400, 300, 0, info->depth, InputOutput,
                                        info->visual, CWColormap, &attributes);
    XFree(info);
    XMapWindow(d, window);
    const auto pixelFormat = Wz::GLPixelFormat::Find(d, screen, format->configId);
    double seconds = 0;
    {
        // The inner scope destroys the context before its window goes; the time is read before
        // that, so teardown is not counted.
        auto context = Wz::GLContext::Create(d, *pixelFormat);
        context->MakeCurrent(window);
        glClear(GL_COLOR_BUFFER_BIT);
        context->SwapBuffers(window);
        XSync(d, False);
        seconds = Seconds(Clock::now() - start);
    }
    XDestroyWindow(d, window);
    XFreeColormap(d, attributes.colormap);
    // With the window gone from the server before the return, a later Stage::Editor on the other
    // connection cannot take it for the editor.
    XSync(d, False);
    return seconds;
}

void OpenToFirstFrame(benchmark::State& state, Stage& stage) {
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    SetPrefInt(kPrefEnableConstantRedraw, 0);
    BareContextFirstFrame(stage);  // the driver's first load is not what an open costs
    double bare = 0, open = 0, call = 0;
    for (auto _ : state) {
        bare += BareContextFirstFrame(stage);
        // Creation and start happen before the clock starts. The instance ends with the iteration,
        // closing its editor before the next one opens.
        Instance instance(stage);
        const auto start = Clock::now();
        const bool opened = instance.Open();
        call += Seconds(Clock::now() - start);
        if (!opened || !stage.WaitForFrames(stage.Editor(), 1)) {
            state.SkipWithError("the editor drew no frame");
            return;
        }
        const double seconds = Seconds(Clock::now() - start);
        open += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = 1e3 * open / n;
    state.counters["effEditOpen_call_ms"] = 1e3 * call / n;
    state.counters["bare_context_ms"] = 1e3 * bare / n;
    // Both are sums over the same iterations, so the count cancels: 1.8 s over 1.2 s gives 1.5.
    state.counters["ratio"] = open / bare;
}
}  // namespace benchstage
