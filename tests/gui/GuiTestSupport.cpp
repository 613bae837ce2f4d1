/*
 * Drives a plug-in editor inside a real X server and observes it from outside, through its log
 * lines, frame counts, pixels and leftover resources. HostWindowTest::SetUp prepares the
 * environment and opens the connection and parent window; a test then creates a FixtureEffect and
 * opens its editor in that window. The editor gets its turns from effEditIdle, so the IdleUntil
 * family calls Idle, tests a condition, sleeps briefly and gives up after 10 seconds. The log is a
 * file found through an environment variable: EventLog sets the variable, AppendToLog reads it on
 * each call. An EventLog must therefore exist before the events a test wants to see.
 */
#include "GuiTestSupport.h"

#include <GL/glx.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <stb/stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "adaptor/Preferences.h"
#include "host/ProcFs.h"
#include "support/XvfbServer.h"

// POSIX leaves this declaration to the program. Xdotool hands it to the child, which thereby
// inherits the current environment, including the DISPLAY it connects to.
extern char** environ;

namespace guitest {

// A null display name means the DISPLAY variable is used. On failure the pointer stays null, which
// SetUp asserts against and the destructor tolerates.
HostDisplay::HostDisplay() : m_display(XOpenDisplay(nullptr)) {}

HostDisplay::~HostDisplay() {
    if (m_display) XCloseDisplay(m_display);
}

ParentWindow::ParentWindow(Display* display, int x, int y, int width, int height)
    : m_display(display) {
    // Left uninitialised on purpose: XCreateWindow reads just the fields named in its value mask,
    // here CWEventMask and CWBackPixel. Setting another field needs its flag there too.
    XSetWindowAttributes attributes;
    attributes.event_mask = KeyPressMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    m_window = XCreateWindow(display, DefaultRootWindow(display), x, y, unsigned(width),
                             unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWEventMask | CWBackPixel, &attributes);
    Map();
}

ParentWindow::~ParentWindow() { Destroy(); }

void ParentWindow::Map() {
    XMapWindow(m_display, m_window);
    // XSync waits until the server has processed the request, so requests from other connections
    // sent afterwards find the window mapped. False keeps the queued events for TakeKeyPresses.
    XSync(m_display, False);
}

void ParentWindow::Unmap() {
    XUnmapWindow(m_display, m_window);
    XSync(m_display, False);
}

void ParentWindow::Destroy() {
    if (!m_window) return;
    XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
    // Zero marks the window as gone: a second Destroy, such as the destructor's, returns early,
    // and Children answers an empty list.
    m_window = 0;
}

// The children come in stacking order, bottom first, so restacking them changes the result even
// when the set is the same.
std::vector<Window> ParentWindow::Children() const {
    std::vector<Window> result;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (m_window && XQueryTree(m_display, m_window, &root, &parent, &children, &count)) {
        result.assign(children, children + count);
        if (children) XFree(children);
    }
    return result;
}

// The sync first brings in key presses the server has already sent. Each matching event is removed
// from the queue, so a second call reports newer presses, while events of other types stay queued.
// Index 0 gives the unshifted symbol: Shift+A is reported as XK_a.
std::vector<std::pair<KeySym, bool>> ParentWindow::TakeKeyPresses() {
    std::vector<std::pair<KeySym, bool>> keys;
    XSync(m_display, False);
    XEvent event;
    while (XCheckTypedWindowEvent(m_display, m_window, KeyPress, &event))
        keys.emplace_back(XLookupKeysym(&event.xkey, 0), event.xkey.send_event != 0);
    return keys;
}

// Spawns the program with its standard output on a pipe and reads that to the end. A failed pipe
// or spawn gives an empty string, and the exit status is dropped, so callers that depend on the
// effect must check it themselves, as MovePointer does.
std::string Xdotool(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so that vector must not change from here until the
    // spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading; while it is open, read would
    // never see end of file.
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(out[0]);
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // otherwise block on writing while the parent blocked here. The wait also reaps the child.
    if (spawned == 0) waitpid(pid, nullptr, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

namespace {
// Flips y from the surface's upward axis to the screen's downward one, then truncates: 20 gives
// 280, and 20.5 gives 279. It relies on the host window being at the top of the screen.
int ScreenY(float surfaceY) { return int(float(kEditorHeight) - surfaceY); }
}  // namespace

std::vector<std::string> MoveTo(float surfaceX, float surfaceY) {
    return {"mousemove", std::to_string(int(surfaceX)), std::to_string(ScreenY(surfaceY))};
}

bool MovePointer(Display* display, int screenX, int screenY) {
    Xdotool({"mousemove", std::to_string(screenX), std::to_string(screenY)});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // A round trip to the server on the host's own connection, so a match proves that the
        // server has moved the pointer. The match is exact; a point outside the screen is clamped
        // by the server and ends in the timeout.
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        if (rootX == screenX && rootY == screenY) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool MovePointerTo(Display* display, float surfaceX, float surfaceY) {
    return MovePointer(display, int(surfaceX), ScreenY(surfaceY));
}

// m_path is built from m_dir, so m_dir must stay declared first. Clear creates the file, so Lines
// finds an empty log before anything is written.
EventLog::EventLog() : m_path(m_dir.path() + "/events.log") {
    Clear();
    setenv("SORAVEL_GUI_TEST_LOG", m_path.c_str(), 1);
}

EventLog::~EventLog() { unsetenv("SORAVEL_GUI_TEST_LOG"); }

void EventLog::Clear() const { std::ofstream(m_path, std::ios::trunc); }

std::vector<std::string> EventLog::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(m_path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {
// Each call passes both index and value, in that order, and fprintf ignores arguments the format
// does not use. A format may thus take none, the index, or the index and then the value. The file
// is reopened in append mode for each line, so lines reach the disk at once and writing goes on
// correctly after Clear.
void AppendToLog(const char* format, int index, float value) {
    const char* path = std::getenv("SORAVEL_GUI_TEST_LOG");
    if (!path) return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, format, index, double(value));
        std::fputc('\n', file);
        std::fclose(file);
    }
}
}  // namespace

VstIntPtr LoggingHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt) {
    switch (opcode) {
        case audioMasterBeginEdit:
            AppendToLog("host beginEdit %d", index, 0);
            break;
        case audioMasterEndEdit:
            AppendToLog("host endEdit %d", index, 0);
            break;
        case audioMasterAutomate:
            AppendToLog("host automate %d %.4f", index, opt);
            break;
        case audioMasterUpdateDisplay:
            AppendToLog("host updateDisplay", 0, 0);
            break;
        default:
            break;
    }
    // Logged or not, each opcode goes on to the standard callback and its answer is returned, so
    // logging does not alter what the effect is told.
    return host::StandardHostCallback(effect, opcode, index, value, ptr, opt);
}

host::PluginModule& FixtureModule() {
    // Loaded on the first call and kept until the program exits, so the effects of successive
    // tests share one module.
    static host::PluginModule module(testsupport::FixtureModulePath("GuiTestEffect"));
    return module;
}

FixtureEffect::FixtureEffect(host::PluginModule& module)
    : m_plugin(std::make_unique<host::Plugin>(module.instantiate(LoggingHostCallback))) {
    m_plugin->start(44100, 512);
}

FixtureEffect::~FixtureEffect() = default;

VstIntPtr FixtureEffect::Open(void* parent) { return m_plugin->dispatch(effEditOpen, 0, 0, parent); }

void FixtureEffect::Close() { m_plugin->dispatch(effEditClose); }

void FixtureEffect::Idle() { m_plugin->dispatch(effEditIdle); }

// Idles before the first check, so the editor gets at least one turn even if the condition already
// holds. The deadline is tested after the condition, so a success on the last pass still counts.
// The log is read afresh on each pass.
bool FixtureEffect::IdleUntil(const EventLog& log,
                              const std::function<bool(const std::vector<std::string>&)>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Idle();
        if (done(log.Lines())) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A matching line already in the log satisfies this at once; call Clear first to wait for a new
// one.
bool FixtureEffect::IdleUntilLine(const EventLog& log, const std::string& text) {
    return IdleUntil(log, [&](const auto& lines) { return Find(lines, text) >= 0; });
}

bool FixtureEffect::IdleUntilTrue(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Idle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool FixtureEffect::IdleUntilHeard(Display* display, Window editor, const EventLog& log) {
    // Counting first tells the new line from older ones: with 3 such lines now, the wait ends at
    // the fourth. The trailing space in the prefix keeps "window 20 ..." from matching.
    const size_t before = Matching(log.Lines(), "window 2 ").size();
    XClearArea(display, editor, 0, 0, 1, 1, True);
    // XClearArea is merely buffered by Xlib, and the loop that follows sends nothing on this
    // connection, so without the flush the expose might never be made.
    XFlush(display);
    return IdleUntil(log, [&](const auto& lines) { return Matching(lines, "window 2 ").size() > before; });
}

bool FixtureEffect::IdleUntilDrawn(Display* display, Window editor) {
    // Frames counted as started later than now read the state after this moment.
    const long started = FramesOf(display, editor).started;
    XClearArea(display, editor, 0, 0, 1, 1, True);
    XFlush(display);
    // Comparing with started rather than finished excludes a frame already under way. With 6
    // started and 5 finished, that frame's end brings finished to 6, which is not enough; the
    // seventh frame is needed.
    return IdleUntilTrue([&] { return FramesOf(display, editor).finished > started; });
}

bool FixtureEffect::IdleUntilFramesStop(Display* display, Window editor) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    FrameCounts last = FramesOf(display, editor);
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        Idle();
        const FrameCounts now = FramesOf(display, editor);
        const auto time = std::chrono::steady_clock::now();
        // A change in either count, or a frame begun but not finished, restarts the half second of
        // quiet. A frame that never finishes therefore leads to the timeout.
        if (now.started != last.started || now.finished != last.finished || now.started != now.finished) {
            last = now;
            since = time;
        } else if (time - since > std::chrono::milliseconds(500)) {
            return true;
        }
        if (time > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Either failed request leaves the picture empty, which Valid reports. The window must be viewable
// and lie within the screen, or XGetImage raises a BadMatch error. The mask drops bits above the
// 24 colour bits, so pixels compare as plain 0xRRGGBB.
Picture::Picture(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return;
    m_width = attributes.width;
    m_height = attributes.height;
    m_pixels.resize(size_t(m_width) * size_t(m_height));
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
}

// Compares the three low bytes one by one: with tolerance 1, 0x102030 is close to 0x112131 but not
// to 0x122030. The top byte is ignored, so the out-of-range answer of Picture::At passes for
// white.
bool CloseTo(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Rows are stored top first, so y is flipped: in a picture 300 high, y = 0 reads row 299. Points
// outside give 0xFFFFFFFF, which no stored pixel can equal.
uint32_t Picture::At(int x, int y) const {
    const int row = m_height - 1 - y;
    if (x < 0 || x >= m_width || row < 0 || row >= m_height) return 0xFFFFFFFF;
    return m_pixels[size_t(row) * size_t(m_width) + size_t(x)];
}

// Points outside both pictures compare equal, so two empty pictures are the same in any box; check
// Valid first.
bool Picture::SameIn(const Picture& other, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(x, y) != other.At(x, y)) return false;
    return true;
}

// Points outside the picture count as different, as long as colour is a plain 0xRRGGBB value.
int Picture::CountOtherThan(uint32_t colour, int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(x, y) != colour) ++count;
    return count;
}

void Picture::Save(const std::string& path) const {
    std::vector<unsigned char> rgb;
    rgb.reserve(m_pixels.size() * 3);
    for (uint32_t p : m_pixels) {
        rgb.push_back((p >> 16) & 0xFF);
        rgb.push_back((p >> 8) & 0xFF);
        rgb.push_back(p & 0xFF);
    }
    stbi_write_png(path.c_str(), m_width, m_height, 3, rgb.data(), m_width * 3);
}

void KeepTheGLDriverLoaded() {
#ifdef __SANITIZE_ADDRESS__
    static bool kept = false;
    if (kept) return;
    // Set before the attempt, so a failure is not retried by later tests.
    kept = true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    int attributes[] = {GLX_RGBA, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (GLXContext context = visual ? glXCreateContext(display, visual, nullptr, True) : nullptr) {
        // Every library loaded now that is not a dependency of the program is the driver's.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                // RTLD_NOLOAD finds a library that is already loaded without loading anything, and
                // RTLD_NODELETE pins it, so the returned handle can be dropped. The main program
                // is listed with an empty name and is skipped. This has to happen before the
                // context and the connection are closed, while the driver is still loaded.
                if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
        glXDestroyContext(display, context);
    }
    if (visual) XFree(visual);
    XCloseDisplay(display);
#endif
}

void HostWindowTest::SetUp() {
    testsupport::XvfbServer& server = testsupport::PrivateXServer();
    // GTEST_SKIP returns from SetUp, so display and parent stay null and the test body does not
    // run.
    if (!server.Running()) GTEST_SKIP() << "no private X server: " << server.Error();
    // Needs the server to be running, since it opens a connection of its own.
    KeepTheGLDriverLoaded();
    env.LinkSystemFonts();
    setenv("SORAVEL_TEST_FRAME_COUNTER", "1", 1);
    SetPrefInt(kPrefEnableConstantRedraw, 0);
    display = std::make_unique<HostDisplay>();
    ASSERT_NE(display->Get(), nullptr);
    // parent is declared after display in the class and so is destroyed first, while the
    // connection its destructor uses is still open.
    parent = std::make_unique<ParentWindow>(display->Get(), m_window.x, m_window.y, m_window.width,
                                            m_window.height);
}

// Compares whole lines. A negative from counts as 0, and one past the end gives -1.
int Find(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (size_t i = size_t(std::max(from, 0)); i < lines.size(); ++i)
        if (lines[i] == text) return int(i);
    return -1;
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> result;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) result.push_back(line);
    return result;
}

Footprint FootprintOf(const ParentWindow& window) {
    return {host::procfs::Threads(), host::procfs::Descriptors(), window.Children()};
}

// The size checks catch what the lists of additions do not name, such as a thread that ended: 5
// before and 4 now adds "threads 5 -> 4; ". Children are compared by id and order, so a window
// replaced by another is reported even when the count is unchanged.
std::string Difference(const Footprint& before, const Footprint& now) {
    std::string text;
    const std::string threads = host::procfs::Added(before.threads, now.threads);
    const std::string descriptors = host::procfs::Added(before.descriptors, now.descriptors);
    if (!threads.empty()) text += "new threads: " + threads + "; ";
    if (!descriptors.empty()) text += "new descriptors: " + descriptors + "; ";
    if (now.threads.size() != before.threads.size())
        text += "threads " + std::to_string(before.threads.size()) + " -> " +
                std::to_string(now.threads.size()) + "; ";
    if (now.descriptors.size() != before.descriptors.size())
        text += "descriptors " + std::to_string(before.descriptors.size()) + " -> " +
                std::to_string(now.descriptors.size()) + "; ";
    if (now.children != before.children)
        text += "the window has " + std::to_string(now.children.size()) + " children, had " +
                std::to_string(before.children.size());
    return text;
}

}  // namespace guitest
