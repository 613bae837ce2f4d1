/*
 * Opens a plug-in's editor in a host window and serves it on the calling thread while a second
 * thread runs the live audio. RunEdit sets up arguments, stop signals, input, X display and
 * plug-in in that order, and a failure returns before the later ones start. ServeEditor then idles
 * the editor until a close request, a stop signal or a finished Screenshot ends it. Both threads
 * share one plug-in instance, and an eventfd tells the audio thread to finish. Teardown closes the
 * editor before its window, joins the audio thread, unloads the plug-in and closes the display.
 */
#include "host/EditCommand.h"

#include <poll.h>
#include <stb/stb_image_write.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include "host/CommandLine.h"
#include "host/EditorFrames.h"
#include "host/EditorWindow.h"
#include "host/LiveSession.h"
#include "host/ResidentLibraries.h"
#include "host/StopSignals.h"

namespace host {

namespace {

constexpr const char* kUsageHead =
    "usage: soravel-host edit PLUGIN.so [INPUT] [options]\n"
    "\n"
    "Opens the plug-in's editor in a window of its own on the X display, with the instance\n"
    "processing in real time as `soravel-host run` keeps it, until the window is closed,\n"
    "Ctrl-C or SIGTERM. INPUT (any format libsndfile reads) is played over and over;\n"
    "without it the plug-in hears silence.\n"
    "\n"
    "  --screenshot FILE          writes the editor's first settled frame as a PNG file and\n"
    "                             closes it (constant redraw on: a frame after 3 s)\n";

using Clock = std::chrono::steady_clock;
// Hosts call effEditIdle some 30 to 60 times a second.
constexpr int kIdleIntervalMs = 20;
// A frame has settled when no other began for this long.
constexpr auto kSettleTime = std::chrono::milliseconds(500);
// An editor that never stops drawing (constant redraw on) is taken after this long.
constexpr auto kAnimatedShotAfter = std::chrono::seconds(3);
// Reached only while frames have finished but the two counts differ at each poll from 3 s on;
// equal counts, or none finished, are taken before this.
constexpr auto kShotLimit = std::chrono::seconds(20);

struct EditSettings {
    LiveSettings live;
    std::optional<std::string> screenshot;
};

/// Waits, idling the editor, for a settled frame and writes the window's pixels.
class Screenshot {
public:
    // The 3 s and 20 s limits count from construction, so build it once the editor is open. It
    // keeps a reference to the window, which must outlive it.
    Screenshot(Display* display, const EditorWindow& window, std::string path)
        : m_display(display), m_window(window), m_path(std::move(path)), m_start(Clock::now()) {}

    /// Called after every idle; true once the picture is written or has failed.
    bool poll(std::string& error) {
        const Clock::time_point now = Clock::now();
        const FrameCounts frames = CountsOfChildren();
        // A move of either count restarts the quiet time: with the last change at 1.2 s, the frame
        // is settled from 1.7 s. If changes keep coming less than 500 ms apart, the first equal
        // pair from 3 s on is taken instead.
        if (frames.started != m_last.started || frames.finished != m_last.finished) {
            m_last = frames;
            m_changed = now;
        }
        // Zero started and zero finished are equal too; the first test keeps an editor that has
        // drawn nothing from passing as complete.
        const bool complete = frames.finished > 0 && frames.started == frames.finished;
        const bool settled = complete && now - m_changed >= kSettleTime;
        const bool animated = complete && now - m_start >= kAnimatedShotAfter;
        // An editor that does not count its frames is taken once it had time to draw.
        const bool uncounted = frames.finished == 0 && now - m_start >= kAnimatedShotAfter;
        if (settled || animated || uncounted) return write(error);
        if (now - m_start < kShotLimit) return false;
        error = "the editor drew no finished frame within " +
                std::to_string(std::chrono::seconds(kShotLimit).count()) + " s";
        return true;
    }

private:
    // Adds up all child windows, so one unfinished child holds the picture back: 5 started and 5
    // finished beside 3 and 2 give 8 and 7, which is not complete.
    FrameCounts CountsOfChildren() const {
        FrameCounts sum;
        for (Window child : m_window.children()) {
            const FrameCounts counts = FramesOf(m_display, child);
            sum.started += counts.started;
            sum.finished += counts.finished;
        }
        return sum;
    }

    // Answers true on failure as well, since true means there is nothing left to wait for; an
    // empty error is what marks success.
    bool write(std::string& error) const {
        int width = 0, height = 0;
        const std::vector<unsigned char> rgb = m_window.readPixels(width, height);
        if (rgb.empty())
            error = "the editor's window could not be read back";
        else if (!stbi_write_png(m_path.c_str(), width, height, 3, rgb.data(), width * 3))
            error = m_path + ": cannot write the PNG file";
        else
            PrintRow("screenshot",
                     m_path + " (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        return true;
    }

    Display* m_display;
    const EditorWindow& m_window;
    std::string m_path;
    Clock::time_point m_start;
    // Needs no real start value: the first nonzero count differs from m_last and sets it before
    // the settled test reads it.
    Clock::time_point m_changed{};
    FrameCounts m_last;
};

/// The host's interface thread: effEditIdle on a steady beat, X events of the window, until
/// it is closed, a stop signal comes or the screenshot is taken.
std::string ServeEditor(const Plugin& plugin, Display* display, const EditorWindow& window,
                        StopSignals& stop, Screenshot* shot) {
    // Stays empty for a close request or a stop signal, which are normal ends; only the screenshot
    // fills it.
    std::string error;
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    for (;;) {
        // XNextEvent blocks on an empty queue, so XPending guards each call.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (window.isCloseRequest(event)) {
                std::cout << "Closing (the window was closed)." << std::endl;
                return error;
            }
        }
        plugin.dispatch(effEditIdle);
        if (shot && shot->poll(error)) return error;
        // The X descriptor only cuts the wait short; its events are taken at the top of the loop.
        // The timeout also covers events Xlib has already queued, which the descriptor no longer
        // shows.
        if (poll(waits, 2, kIdleIntervalMs) > 0 && (waits[1].revents & POLLIN)) {
            std::cout << "Closing (" << stop.take() << ")." << std::endl;
            return error;
        }
    }
}

}  // namespace

// Exit code 0 covers help and a normal close, 2 a usage mistake, 1 any other failure.
int RunEdit(const std::vector<std::string>& words) {
    EditSettings settings;
    try {
        std::vector<OptionDefinition> options = LiveSettings::Options();
        options.insert(options.end(), {{"help", 'h', false}, {"screenshot", 0, true}});
        const CommandLine line = CommandLine::Parse(words, options);
        if (line.has("help")) {
            std::cout << kUsageHead << LiveSettings::Usage();
            return 0;
        }
        settings.live = LiveSettings::FromCommandLine(line);
        settings.screenshot = line.last("screenshot");
        if (settings.screenshot && settings.screenshot->empty())
            throw UsageError("--screenshot needs a file name");
    } catch (const UsageError& e) {
        return ReportUsageError("edit", e);
    }

    StopSignals stop;
    if (!stop.ok()) return ReportFailure(stop.error());
    std::string error;
    LiveSession session(settings.live);
    if (!session.openInput(error)) return ReportFailure(error);

    // Before the plug-in makes its first connection: Xlib's thread support.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        return ReportFailure(std::string("cannot open the X display \"") + (name ? name : "") +
                             "\": the editor needs one");
    }
    // The render task publishes its frame counts, so that a settled frame can be told.
    if (settings.screenshot) setenv("SORAVEL_TEST_FRAME_COUNTER", "1", 1);
    if (!session.load(error)) {
        XCloseDisplay(display);
        return ReportFailure(error);
    }
    const Plugin& plugin = session.plugin();
    // Stays null if the plug-in fills in nothing, which makes both sizes 0 and ends in the error
    // below.
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    const bool hasEditor = (plugin.effect()->flags & effFlagsHasEditor) != 0;
    const int width = rect ? rect->right - rect->left : 0;
    const int height = rect ? rect->bottom - rect->top : 0;
    if (!hasEditor || width <= 0 || height <= 0) {
        error = hasEditor ? "the plug-in gives no editor size" : "the plug-in has no editor";
    } else {
        PrintRow("editor", std::to_string(width) + " x " + std::to_string(height));
        // The audio thread: its own stop descriptor, written when the editor is done.
        const int quit = eventfd(0, EFD_CLOEXEC);
        // Filled by the audio thread; read it only after the join.
        LiveResult result;
        std::thread audio([&] { result = session.process(quit); });
        {
            // This scope destroys the window only after effEditClose, as the editor lives inside
            // it.
            const EditorWindow window(display, width, height, plugin.effectName());
            if (!settings.screenshot)
                std::cout << "Editing; close the window, Ctrl-C or SIGTERM stops." << std::endl;
            if (!plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window.id()))) {
                error = "the plug-in refused to open its editor";
            } else {
                KeepLibrariesOfModuleResident(session.moduleHandle());
                std::optional<Screenshot> shot;
                if (settings.screenshot) shot.emplace(display, window, *settings.screenshot);
                error = ServeEditor(plugin, display, window, stop, shot ? &*shot : nullptr);
                plugin.dispatch(effEditClose);
            }
        }
        // An eventfd takes an 8-byte count and stays readable until read, so the stop is not lost
        // even if the audio thread has yet to wait on it.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(quit, &one, sizeof one);
        audio.join();
        close(quit);
        session.printSummary(result);
        // The editor's error goes first, then the audio's, and an unload error is reported only
        // without either.
        if (error.empty()) error = result.failure;
    }
    stop.release();
    std::string unloadError;
    const bool unloaded = session.unload(unloadError);
    XCloseDisplay(display);
    if (!error.empty()) return ReportFailure(error);
    if (!unloaded) return ReportFailure(unloadError);
    return 0;
}

}  // namespace host
