// Hosts open and close a plug-in's editor while its audio thread processes, keep several
// editors open at once, destroy their own window before closing the editor, and lose X
// connections (a user's xkill, a crashed compositor). None of it may bring the host down,
// stop the audio, or leave windows, threads or descriptors behind.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "host/ProcFs.h"
#include "host/ResidentLibraries.h"
#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"
#include "host/validate/ValidateWait.h"

namespace host {
// The audio section judges the sound; here the audio must keep going, within its buffers.
// Named before Xlib, whose None is a macro.
constexpr OutputCheck kEditorAudioCheck = OutputCheck::None;
}  // namespace host

#include <X11/Xlib.h>

#include "host/EditorFrames.h"

namespace host {

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
// Generous limits that only bound a hang: a window appearing, a first frame on llvmpipe.
constexpr double kAppearSeconds = 10;
constexpr double kLingerSeconds = 2;
constexpr const char* kFrameCounter = "SORAVEL_TEST_FRAME_COUNTER";

/// The host's own connection to the X server.
class HostConnection {
public:
    HostConnection() : m_display(XOpenDisplay(nullptr)) {}
    ~HostConnection() {
        if (m_display) XCloseDisplay(m_display);
    }
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;
    Display* get() const { return m_display; }

private:
    Display* m_display;
};

/// A mapped top-level window of the editor's size, as a host's plug-in window.
class ParentWindow {
public:
    ParentWindow(Display* display, int width, int height) : m_display(display) {
        const int screen = DefaultScreen(display);
        m_window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width),
                                       unsigned(height), 0, BlackPixel(display, screen),
                                       BlackPixel(display, screen));
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    ~ParentWindow() { destroy(); }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    void* asParent() const { return reinterpret_cast<void*>(m_window); }
    void destroy() {
        if (!m_window) return;
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        m_window = 0;
    }
    std::vector<Window> children() const {
        Window root = 0, parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        std::vector<Window> result;
        if (m_window && XQueryTree(m_display, m_window, &root, &parent, &list, &count)) {
            result.assign(list, list + count);
            if (list) XFree(list);
        }
        return result;
    }
    long framesFinished() const {
        long frames = 0;
        for (Window child : children()) frames += FramesOf(m_display, child).finished;
        return frames;
    }

private:
    Display* m_display;
    Window m_window = 0;
};

/// The instance processing noise on an audio thread of its own, every block checked, until
/// destroyed.
class BackgroundAudio {
public:
    BackgroundAudio(ValidateContext& context, ValidateInstance& instance, uint32_t seed)
        : m_instance(instance),
          m_stream(context, instance, SignalKind::Noise, seed, kBlock),
          m_thread([this] {
              const ProcessingRun run(m_instance.plugin());
              while (!m_stop.load() &&
                     m_stream.Block(kBlock, "audio beside the editor", kEditorAudioCheck)) {
                  m_blocks.fetch_add(1);
                  // About the pace of a block at 44.1 kHz, as an audio device asks.
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~BackgroundAudio() {
        m_stop.store(true);
        m_thread.join();
    }
    long blocks() const { return m_blocks.load(); }

private:
    ValidateInstance& m_instance;
    ValidateStream m_stream;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_blocks{0};
    std::thread m_thread;  // last: it uses the members above
};

/// Calls effEditIdle on each instance, as a host's idle timer does, until the condition
/// holds; false after the limit.
template <typename Condition>
bool IdleUntil(const std::vector<ValidateInstance*>& instances, Condition&& condition,
               double limitSeconds = kAppearSeconds) {
    return WaitFor(
        [&] {
            for (ValidateInstance* instance : instances) instance->plugin().dispatch(effEditIdle);
            return condition();
        },
        limitSeconds);
}

struct EditorSize {
    int width = 0;
    int height = 0;
};

EditorSize SizeOf(ValidateInstance& instance) {
    ERect* rect = nullptr;
    instance.plugin().dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect) return {};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

class EditorCheck {
public:
    EditorCheck(ValidateContext& context, Display* display, EditorSize size)
        : m_context(context), m_display(display), m_size(size) {}

    /// Opens the instance's editor in the window and waits for its window (and, when the
    /// module counts its frames, for a frame).
    bool open(ValidateInstance& instance, const ParentWindow& parent, const std::string& where,
              bool waitForFrame) {
        if (!m_context.Check(instance.plugin().dispatch(effEditOpen, 0, 0, parent.asParent()) != 0,
                             where + ": effEditOpen answered 0"))
            return false;
        if (!m_context.Check(IdleUntil({&instance}, [&] { return !parent.children().empty(); }),
                             where + ": the editor made no window in the host's window"))
            return false;
        if (waitForFrame && m_counted)
            return m_context.Check(
                IdleUntil({&instance}, [&] { return parent.framesFinished() > 0; }),
                where + ": the editor drew no frame");
        return true;
    }
    /// Closes it; its window must be gone from the host's window.
    bool close(ValidateInstance& instance, const ParentWindow& parent, const std::string& where) {
        instance.plugin().dispatch(effEditClose);
        XSync(m_display, False);
        return m_context.Check(IdleUntil({&instance}, [&] { return parent.children().empty(); }),
                               where + ": the editor's window is still there after effEditClose");
    }
    /// Whether the module publishes frame counts (looked at once, after the first open).
    void noticeCounting(const ParentWindow& parent, ValidateInstance& instance) {
        m_counted = IdleUntil(
            {&instance}, [&] { return parent.framesFinished() > 0; }, 3);
    }
    EditorSize size() const { return m_size; }

private:
    ValidateContext& m_context;
    Display* m_display;
    EditorSize m_size;
    bool m_counted = false;
};

// Opens and closes the editor over and over while the audio thread processes: sometimes
// closed at once, sometimes after it has drawn.
bool OpenAndCloseWhileProcessing(ValidateContext& context, EditorCheck& check, Display* display,
                                 ValidateInstance& instance) {
    const ParentWindow parent(display, check.size().width, check.size().height);
    const BackgroundAudio audio(context, instance, context.sectionSeed());
    const int cycles = context.options().loadCycles;
    const auto start = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::string where = "open/close cycle " + std::to_string(cycle + 1);
        if (!check.open(instance, parent, where, cycle % 3 != 1)) return false;
        if (cycle == 0) {
            check.noticeCounting(parent, instance);
            KeepLibrariesOfModuleResident(context.module()->handle());
        }
        if (!check.close(instance, parent, where)) return false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    context.Figure(std::to_string(cycles) + " editor open/close cycles in " +
                   std::to_string(seconds).substr(0, 5) + " s beside " +
                   std::to_string(audio.blocks()) + " audio blocks");
    return context.Check(audio.blocks() > 0,
                         "the audio thread processed nothing while the "
                         "editor opened and closed");
}

bool TwoEditorsAtOnce(ValidateContext& context, EditorCheck& check, Display* display,
                      ValidateInstance& first, ValidateInstance& second) {
    const ParentWindow a(display, check.size().width, check.size().height);
    const ParentWindow b(display, check.size().width, check.size().height);
    if (!check.open(first, a, "two editors, the first", true)) return false;
    if (!check.open(second, b, "two editors, the second", true)) return false;
    // Both keep drawing while the other is open.
    const long framesA = a.framesFinished(), framesB = b.framesFinished();
    if (framesA > 0 && framesB > 0) {
        XClearArea(display, a.children()[0], 0, 0, 1, 1, True);
        XClearArea(display, b.children()[0], 0, 0, 1, 1, True);
        XFlush(display);
        context.Check(
            IdleUntil({&first, &second},
                      [&] { return a.framesFinished() > framesA && b.framesFinished() > framesB; }),
            "two editors: an exposed editor drew no new frame while the other was open");
    }
    const bool closedFirst = check.close(first, a, "two editors, the first");
    return check.close(second, b, "two editors, the second") && closedFirst;
}

// A host that destroys its window before effEditClose: the editor's window goes with it,
// and the close that follows must cope; the editor opens again afterwards.
bool ParentDestroyedFirst(ValidateContext& context, EditorCheck& check, Display* display,
                          ValidateInstance& instance) {
    {
        ParentWindow parent(display, check.size().width, check.size().height);
        if (!check.open(instance, parent, "parent destroyed first", true)) return false;
        parent.destroy();
        IdleUntil(
            {&instance}, [] { return false; }, 0.2);
        instance.plugin().dispatch(effEditClose);
    }
    const ParentWindow again(display, check.size().width, check.size().height);
    return context.Check(check.open(instance, again, "after the parent was destroyed first", true),
                         "the editor did not open again after its parent was destroyed") &&
           check.close(instance, again, "after the parent was destroyed first");
}

// The editor's X connection killed from outside (what xkill does to the window's client).
bool ConnectionKilled(ValidateContext& context, EditorCheck& check, Display* display,
                      ValidateInstance& instance) {
    {
        const ParentWindow parent(display, check.size().width, check.size().height);
        if (!check.open(instance, parent, "connection killed", true)) return false;
        XKillClient(display, parent.children()[0]);
        XSync(display, False);
        IdleUntil(
            {&instance}, [] { return false; }, 0.2);
        instance.plugin().dispatch(effEditClose);
        XSync(display, False);
        context.Check(parent.children().empty(),
                      "a window of the killed connection is still in the host's window");
    }
    const ParentWindow again(display, check.size().width, check.size().height);
    return context.Check(check.open(instance, again, "after its connection was killed", true),
                         "the editor did not open again after its connection was killed") &&
           check.close(instance, again, "after its connection was killed");
}

}  // namespace

void ValidateEditor(ValidateContext& context) {
    const char* name = std::getenv("DISPLAY");
    const HostConnection connection;
    if (!connection.get()) {
        context.Skip(name && *name ? std::string("cannot open the X display \"") + name + "\""
                                   : std::string("no X display (DISPLAY is not set)"));
        return;
    }
    Display* display = connection.get();
    std::thread([] {}).join();
    const auto threadsBefore = procfs::Threads();
    const auto descriptorsBefore = procfs::Descriptors();
    // The module's render tasks publish their frame counts on the editor's window.
    const bool counterWasSet = std::getenv(kFrameCounter) != nullptr;
    if (!counterWasSet) setenv(kFrameCounter, "1", 1);
    {
        PluginModule* module = context.module();
        if (!module) return;
        ValidateInstance first(context, *module, kRate, kBlock);
        ValidateInstance second(context, *module, kRate, kBlock);
        if (!first.ok() || !second.ok()) return;
        if (!(first.effect()->flags & effFlagsHasEditor)) {
            context.Skip("the module has no editor");
            return;
        }
        const EditorSize size = SizeOf(first);
        if (!context.Check(
                size.width > 0 && size.height > 0 && size.width <= 4096 && size.height <= 4096,
                "effEditGetRect gave " + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + " before the editor was opened"))
            return;
        context.Figure("editor " + std::to_string(size.width) + " x " +
                       std::to_string(size.height));
        EditorCheck check(context, display, size);
        context.ExpectOutput(
            "the module may report X errors of the destroyed window and the "
            "killed connection");
        OpenAndCloseWhileProcessing(context, check, display, first) &&
            TwoEditorsAtOnce(context, check, display, first, second) &&
            ParentDestroyedFirst(context, check, display, first) &&
            ConnectionKilled(context, check, display, first);
    }
    context.ReleaseModule();
    if (!counterWasSet) unsetenv(kFrameCounter);
    XSync(display, False);
    const bool threadsEnded = WaitFor(
        [&] { return procfs::Added(threadsBefore, procfs::Threads()).empty(); }, kLingerSeconds);
    context.Check(threadsEnded,
                  "threads alive after the editors closed and the module was "
                  "unloaded: " +
                      procfs::Added(threadsBefore, procfs::Threads()));
    const std::string descriptors = procfs::Added(descriptorsBefore, procfs::Descriptors());
    context.Check(descriptors.empty(),
                  "descriptors left open after the editors closed and the module was unloaded: " +
                      descriptors);
}

}  // namespace host
