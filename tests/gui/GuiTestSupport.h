// What the editor tests play the host with: a connection of the test's own to the private X
// server, a window that stands for the host's editor window, xdotool for real input, the log
// that the fixture's editor and the test's host callback write, and the fixture module's
// effect whose editor opens in that window.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/PluginLoader.h"
#include "support/EditorFrames.h"
#include "support/TestSupport.h"

namespace guitest {

// The fixture editor's surface is 400 × 300; its window sits at (0, 0) of the host's window,
// which sits at (0, 0) of the screen: a surface point (x, y) is the screen point (x, 300 - y).
constexpr int kEditorWidth = 400;
constexpr int kEditorHeight = 300;

/// The host's connection to the private X server.
class HostDisplay {
public:
    HostDisplay();
    ~HostDisplay();
    HostDisplay(const HostDisplay&) = delete;
    HostDisplay& operator=(const HostDisplay&) = delete;
    Display* Get() const { return m_display; }

private:
    Display* m_display;
};

/// A top-level window of the host, mapped, hearing its own key presses.
class ParentWindow {
public:
    ParentWindow(Display* display, int x, int y, int width, int height);
    /// Destroys the window unless Destroy() has.
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    Window Id() const { return m_window; }
    void* AsEditorParent() const { return reinterpret_cast<void*>(m_window); }
    std::vector<Window> Children() const;
    void Map();
    void Unmap();
    void Destroy();
    /// Key presses that reached this window so far (their key symbols), and whether the
    /// server marked each as sent by a client.
    std::vector<std::pair<KeySym, bool>> TakeKeyPresses();

private:
    Display* m_display;
    Window m_window;
};

/// Runs xdotool with the arguments and answers its standard output (trimmed).
std::string Xdotool(const std::vector<std::string>& args);
/// The screen point of a surface point of the fixture editor.
std::vector<std::string> MoveTo(float surfaceX, float surfaceY);
/// Moves the pointer to the screen point with xdotool and waits until the server has it
/// there: xdotool may exit before the server has read its request, and a request the host's
/// connection sends next may be handled first. False when it is not there after 10 seconds.
bool MovePointer(Display* display, int screenX, int screenY);
/// MovePointer to the screen point of a surface point of the fixture editor.
bool MovePointerTo(Display* display, float surfaceX, float surfaceY);

/// The lines the fixture's editor and LoggingHostCallback have written, oldest first.
class EventLog {
public:
    /// Names a fresh file in SORAVEL_GUI_TEST_LOG.
    EventLog();
    ~EventLog();
    void Clear() const;
    std::vector<std::string> Lines() const;
    const std::string& Path() const { return m_path; }

private:
    testsupport::TempDir m_dir;
    std::string m_path;
};

/// The standard host callback, which also writes the edit gestures, automation and display
/// refreshes to the log ("host beginEdit 0", "host automate 0 0.7500", "host updateDisplay").
VstIntPtr LoggingHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt);

/// The fixture module, loaded once per test program.
host::PluginModule& FixtureModule();

using testsupport::FrameCounts;
using testsupport::FramesOf;

/// A window's pixels, read back with XGetImage on the host's connection; points and boxes
/// are in surface coordinates (y up), boxes as x0 <= x < x1, y0 <= y < y1.
class Picture {
public:
    Picture(Display* display, Window window);
    bool Valid() const { return !m_pixels.empty(); }
    /// 0xRRGGBB.
    uint32_t At(int x, int y) const;
    bool SameIn(const Picture& other, int x0, int y0, int x1, int y1) const;
    /// How many pixels of the box are not of that colour.
    int CountOtherThan(uint32_t colour, int x0, int y0, int x1, int y1) const;
    /// Writes it as a PNG, for a person looking into a failure.
    void Save(const std::string& path) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;  // top row first
};

/// Whether two 0xRRGGBB colours differ by at most tolerance in each channel.
bool CloseTo(uint32_t a, uint32_t b, int tolerance = 1);

/// One effect of the fixture module, as a host holds it.
class FixtureEffect {
public:
    explicit FixtureEffect(host::PluginModule& module = FixtureModule());
    ~FixtureEffect();
    host::Plugin& Plugin() { return *m_plugin; }
    /// effEditOpen's answer.
    VstIntPtr Open(void* parent);
    void Close();
    void Idle();
    /// Calls effEditIdle, as a host's idle timer does, until the log's lines satisfy the
    /// condition; false when they still do not after 10 seconds.
    bool IdleUntil(const EventLog& log, const std::function<bool(const std::vector<std::string>&)>& done);
    /// IdleUntil a line equal to text.
    bool IdleUntilLine(const EventLog& log, const std::string& text);
    /// Calls effEditIdle until done answers true; false after 10 seconds.
    bool IdleUntilTrue(const std::function<bool()>& done);
    /// Waits (idling) until the editor has handled every event the server queued for it
    /// before this call: the expose sent now comes after them, and the fixture logs the
    /// window event it makes ("window 2 ...").
    bool IdleUntilHeard(Display* display, Window editor, const EventLog& log);
    /// Waits (idling) until a frame that began after this call has been drawn into the
    /// editor's window: one is asked for with an expose of the window, as the server sends.
    bool IdleUntilDrawn(Display* display, Window editor);
    /// Waits (idling) until no frame is under way and none has come for half a second; false
    /// when frames still come after 10 seconds.
    bool IdleUntilFramesStop(Display* display, Window editor);

private:
    std::unique_ptr<host::Plugin> m_plugin;
};

/// With AddressSanitizer: loads the GL driver once and keeps it (and the libraries it brought)
/// loaded. Mesa frees nothing when its driver is unloaded with the last connection that used
/// it, which LeakSanitizer would report at exit against code it can no longer name. Without
/// the sanitizer it does nothing: the driver comes and goes as in a host.
void KeepTheGLDriverLoaded();

/// A test with the private X server, the host's connection and a host window of the
/// editor's size at (0, 0), the machine's fonts as the private system fonts, constant redraw
/// off and the frame count on. Without a server it skips, saying why.
class HostWindowTest : public ::testing::Test {
protected:
    HostWindowTest() = default;
    /// A host window of another size, elsewhere on the screen.
    HostWindowTest(int x, int y, int width, int height) : m_window{x, y, width, height} {}
    void SetUp() override;

    testsupport::IsolatedEnvironment env;
    EventLog log;
    std::unique_ptr<HostDisplay> display;
    std::unique_ptr<ParentWindow> parent;

private:
    struct {
        int x, y, width, height;
    } m_window{0, 0, kEditorWidth, kEditorHeight};
};

/// Index of the first line equal to text at or after from; -1 if none.
int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0);
/// Lines starting with prefix.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix);

/// The process's threads and open descriptors, and a window's children: what an editor's
/// life must leave as it found it.
struct Footprint {
    std::map<int, std::string> threads;
    std::map<int, std::string> descriptors;
    std::vector<Window> children;
};
Footprint FootprintOf(const ParentWindow& window);
/// Empty when now holds what before held; otherwise what is new.
std::string Difference(const Footprint& before, const Footprint& now);

}  // namespace guitest
