// Costs of the editor's drawing on this machine's GL (llvmpipe under a private Xvfb), through
// the fixture module's entry point as a host opens it: effEditOpen to the first frame, against
// a bare GL context's first frame measured in the same run; frames per second and CPU time per
// frame with constant redraw on; frames and CPU while idle with it off.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "adaptor/Preferences.h"
#include "host/PluginLoader.h"
#include "platform/glx/GLContext.h"
#include "platform/glx/GLPixelFormat.h"
#include "platform/x11/X11Connection.h"
#include "support/EditorFrames.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Counts the CPU time of all the process's threads, so drawing is included whichever thread does
// it. Only the difference between two readings is used.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The X server's own CPU time (user + system), from /proc.
double ServerCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ")", so fields are
    // counted from the last one. An unreadable file leaves the text empty and gives 0.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The first field read here, after ") ", is number 3 of the line. User and system time are
    // numbers 14 and 15, in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The private server, a host window of the fixture editor's size, the fixture module.
struct Stage {
    // Declared first, so it is in place before the constructor's body starts the server and loads
    // the module, and it outlasts both the module and the display connection.
    testsupport::IsolatedEnvironment env;
    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<host::PluginModule> module;
    // Empty when the stage is usable. The benchmarks test it before they touch display or module,
    // which may be null otherwise.
    std::string error;

    Stage() {
        testsupport::XvfbServer& server = testsupport::PrivateXServer();
        if (!server.Running()) {
            error = "no private X server: " + server.Error();
            return;
        }
        env.LinkSystemFonts();
        setenv("SORAVEL_TEST_FRAME_COUNTER", "1", 1);
        display = XOpenDisplay(nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(display, parent);
        // Other connections create windows inside this one, so the server must have processed its
        // creation before they use its id.
        XSync(display, False);
        module = std::make_unique<host::PluginModule>(testsupport::FixtureModulePath("GuiTestEffect"));
        if (!module->isLoaded()) error = module->error();
    }
    ~Stage() {
        module.reset();
        if (display) XCloseDisplay(display);
    }
    // Takes the parent's first child, or 0 when there is none. This relies on the editor's window
    // being the only child, which is why BareContextFirstFrame destroys its own window and syncs
    // before it returns.
    Window Editor() const {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        Window editor = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0) editor = children[0];
        if (children) XFree(children);
        return editor;
    }
    // Polls without a sleep of its own, which would be added to the measured opening time. The
    // deadline is looked at only after a reading that falls short, so a frame that has finished
    // always counts.
    bool WaitForFrames(Window editor, long frames) const {
        const auto limit = Clock::now() + std::chrono::seconds(10);
        while (testsupport::FramesOf(display, editor).finished < frames)
            if (Clock::now() > limit) return false;
        return true;
    }
};

Stage& TheStage() {
    // Built on first use and shared by all the benchmarks, which call this before their loops, so
    // starting the server and loading the module stay out of the figures.
    static Stage stage;
    return stage;
}

// An instance of the fixture whose editor opens in the stage's window.
class Instance {
public:
    explicit Instance(Stage& stage)
        : m_stage(stage),
          m_plugin(std::make_unique<host::Plugin>(stage.module->instantiate(host::StandardHostCallback))) {
        m_plugin->start(44100, 512);
    }
    // Sent whether or not Open succeeded, and before m_plugin is destroyed.
    ~Instance() { m_plugin->dispatch(effEditClose); }
    bool Open() const {
        return m_plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_stage.parent)) == 1;
    }
    void Idle() const { m_plugin->dispatch(effEditIdle); }

private:
    Stage& m_stage;
    std::unique_ptr<host::Plugin> m_plugin;
};

// A GL context's first frame, alone: its own connection, a window of the same visual, the
// context made current, cleared and swapped.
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
    // A window whose visual differs from its parent's needs a colormap made for that visual;
    // inheriting the parent's would fail with BadMatch.
    attributes.colormap = XCreateColormap(d, RootWindow(d, screen), info->visual, AllocNone);
    const Window window = XCreateWindow(d, stage.parent, 0, 0, 400, 300, 0, info->depth, InputOutput,
                                        info->visual, CWColormap, &attributes);
    XFree(info);
    XMapWindow(d, window);
    const auto pixelFormat = Wz::GLPixelFormat::Find(d, screen, format->configId);
    double seconds = 0;
    {
        // The inner block ends the context's life before the window it draws to is destroyed.
        auto context = Wz::GLContext::Create(d, *pixelFormat);
        context->MakeCurrent(window);
        glClear(GL_COLOR_BUFFER_BIT);
        context->SwapBuffers(window);
        // Waits for the server to process the requests sent so far, so the clock does not stop
        // while they are still queued. Tearing down is not timed.
        XSync(d, False);
        seconds = Seconds(Clock::now() - start);
    }
    XDestroyWindow(d, window);
    XFreeColormap(d, attributes.colormap);
    XSync(d, False);
    return seconds;
}

void BM_EditOpenToFirstFrame(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    // Stored before any instance exists, so the setting is on file when the editor opens.
    SetPrefInt(kPrefEnableConstantRedraw, 0);
    BareContextFirstFrame(stage);  // the driver's first load is not what an open costs
    double bare = 0, open = 0, call = 0;
    for (auto _ : state) {
        // Measured beside each opening, so both sums cover the same number of iterations under
        // much the same machine load.
        bare += BareContextFirstFrame(stage);
        Instance instance(stage);
        const auto start = Clock::now();
        const bool opened = instance.Open();
        // Only the dispatch itself; the time taken below runs from the same start until the first
        // frame is finished, so it includes this one.
        call += Seconds(Clock::now() - start);
        if (!opened || !stage.WaitForFrames(stage.Editor(), 1)) {
            state.SkipWithError("the editor drew no frame");
            return;
        }
        const double seconds = Seconds(Clock::now() - start);
        open += seconds;
        // With manual time, only this value counts as the iteration's time; the bare context and
        // the closing of the editor do not.
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = 1e3 * open / n;
    state.counters["effEditOpen_call_ms"] = 1e3 * call / n;
    state.counters["bare_context_ms"] = 1e3 * bare / n;
    // The quotient of the sums equals that of the means: 2 s against 0.5 s over 20 openings is 100
    // ms against 25 ms, a ratio of 4.
    state.counters["ratio"] = open / bare;
}
BENCHMARK(BM_EditOpenToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Over a few seconds of an open editor: frames drawn, CPU of this process and of the server.
void Watch(benchmark::State& state, bool constantRedraw) {
    Stage& stage = TheStage();
    if (!stage.error.empty()) {
        state.SkipWithError(stage.error.c_str());
        return;
    }
    SetPrefInt(kPrefEnableConstantRedraw, constantRedraw ? 1 : 0);
    Instance editor(stage);
    const bool opened = editor.Open();
    const Window window = stage.Editor();
    if (!opened || !stage.WaitForFrames(window, 1)) {
        state.SkipWithError("the editor drew no frame");
        return;
    }
    editor.Idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the expose's frame is past
    const pid_t server = testsupport::PrivateXServer().Pid();
    double frames = 0, cpu = 0, serverCpu = 0, wall = 0;
    for (auto _ : state) {
        const long before = testsupport::FramesOf(stage.display, window).finished;
        const double cpuBefore = ProcessCpuSeconds(), serverBefore = ServerCpuSeconds(server);
        const auto start = Clock::now();
        // This thread sends no effEditIdle while it sleeps, so the frames counted are drawn
        // without the host's calls, and the waiting itself uses hardly any CPU time.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // The time that really passed is summed, since a sleep may last longer than asked.
        wall += Seconds(Clock::now() - start);
        frames += double(testsupport::FramesOf(stage.display, window).finished - before);
        cpu += ProcessCpuSeconds() - cpuBefore;
        serverCpu += ServerCpuSeconds(server) - serverBefore;
    }
    state.counters["frames_per_s"] = frames / wall;
    // Percent of one core: 0.6 s of CPU over 6 s is 10, and several busy threads can exceed 100.
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["server_cpu_percent"] = 100 * serverCpu / wall;
    // An idle editor may draw nothing, and the costs per frame would then divide by zero, so those
    // counters are left out. With 180 frames and 0.9 s of CPU, a frame costs 5 ms.
    if (frames > 0) {
        state.counters["cpu_ms_per_frame"] = 1e3 * cpu / frames;
        state.counters["server_ms_per_frame"] = 1e3 * serverCpu / frames;
    }
}

void BM_ConstantRedraw(benchmark::State& state) { Watch(state, true); }
// The count is fixed because the library otherwise goes by the CPU time of a thread that mostly
// sleeps, and would ask for very many three-second rounds.
BENCHMARK(BM_ConstantRedraw)->Iterations(2)->Unit(benchmark::kSecond);

void BM_IdleWithoutConstantRedraw(benchmark::State& state) { Watch(state, false); }
BENCHMARK(BM_IdleWithoutConstantRedraw)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
