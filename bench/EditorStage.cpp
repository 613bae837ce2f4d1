#include "EditorStage.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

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

Stage::Stage(const std::string& fixture) {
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
    XSync(display, False);
    module = std::make_unique<host::PluginModule>(testsupport::FixtureModulePath(fixture));
    if (!module->isLoaded()) error = module->error();
}

Stage::~Stage() {
    module.reset();
    if (display) XCloseDisplay(display);
}

Window Stage::Editor() const {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    Window editor = 0;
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

}  // namespace benchstage
