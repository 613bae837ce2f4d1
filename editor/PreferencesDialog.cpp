/*
 * Runs the preferences window and carries its changes into the class-wide flags, the OSC base port
 * and the stored preferences. The window is built from a description in the plug-in's bundle; the
 * interface thread opens it and an event-loop timer pumps it, both under m_mutex. The check boxes
 * act at once, the port only on OK. Work that needs the editor's manager is not done from the
 * pump: Command leaves bits in m_pending and EditorIdle carries them out. Removing a timer from
 * another thread waits for a running pump, so it must happen with the mutex free.
 */
#include "editor/PreferencesDialog.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "adaptor/Preferences.h"
#include "adaptor/ProductVersion.h"
#include "gui/FontFolder.h"
#include "gui/Manager.h"
#include "gui/ManagerEditor.h"
#include "osc/OSCBasePort.h"
#include "platform/Bundle.h"
#include "platform/WebPage.h"
#include "platform/dialog/DialogDescription.h"
#include "platform/dialog/DialogFont.h"
#include "platform/dialog/DialogWindow.h"
#include "platform/x11/HostWindow.h"

namespace Wz {

namespace {

constexpr const char* kInterfaceFile = "windows.json";
constexpr const char* kWindowName = "Dialog";

// These codes name the controls in the window's description and come back as command ids in
// Command, so both places must agree on them.
constexpr uint32_t kVersion = FourCharCode("vers");
constexpr uint32_t kEyeCandy = FourCharCode("cndy");
constexpr uint32_t kConstantRedraw = FourCharCode("rdrw");
constexpr uint32_t kTooltip = FourCharCode("tltp");
constexpr uint32_t kPort = FourCharCode("oscp");
// A code has four characters, hence the two spaces.
constexpr uint32_t kOK = FourCharCode("ok  ");
constexpr uint32_t kManual = FourCharCode("vweb");

// Only reports the reason; the caller still has to give up by itself.
void CannotOpen(const std::string& reason) {
    std::fprintf(stderr, "Soravel: the preferences dialog does not open: %s\n", reason.c_str());
}

// What the port field takes: digits, the minus sign, backspace and the four arrow keys.
bool PortKeyFilter(const DialogWindow::KeyInput& input) {
    using Key = DialogWindow::Key;
    // A minus sign can be typed, but ParsePort refuses the negative number it makes.
    if (input.key == Key::Character) return (input.character >= '0' && input.character <= '9') || input.character == '-';
    return input.key != Key::Other;
}

}  // namespace

PreferencesDialog::PreferencesDialog(ManagerEditor& editor) : m_editor(editor) {}

// The timer and the command handler hold a bare pointer to this object, so both must be gone
// before its members are.
PreferencesDialog::~PreferencesDialog() { Dispose(); }

std::optional<int> PreferencesDialog::ParsePort(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Empty text or a lone "-" has no number, and "99999999999" overflows; both set error. "70000"
    // converts but fails the range. Only the leading number counts, so "8000-1" gives 8000.
    if (error != std::errc() || value < 1 || value > 65535) return std::nullopt;
    return value;
}

// Each step that fails prints its own reason and gives null, so OpenOrRaise need not report again.
// It is called with m_mutex held and must not lock it itself.
std::unique_ptr<DialogWindow> PreferencesDialog::MakeWindow() const {
    const std::unique_ptr<Bundle> bundle = Bundle::Plugin();
    if (!bundle) {
        CannotOpen("the plug-in's bundle is not found");
        return nullptr;
    }
    std::vector<char> bytes;
    if (!bundle->ReadResource(kInterfaceFile, bytes)) {
        CannotOpen("cannot read " + bundle->ResourcesPath() + "/" + kInterfaceFile);
        return nullptr;
    }
    std::string error;
    const std::optional<DialogDescription> description =
        DialogDescription::Parse(std::string_view(bytes.data(), bytes.size()), kWindowName, error);
    if (!description) {
        CannotOpen(bundle->ResourcesPath() + "/" + kInterfaceFile + ": " + error);
        return nullptr;
    }
    // The description names only the font's file; the folders that hold fonts are searched for it.
    const std::optional<std::string> fontPath = FindFontFile(description->fontFile);
    if (!fontPath) {
        CannotOpen("the font \"" + description->fontFile + "\" is in no fonts folder");
        return nullptr;
    }
    std::unique_ptr<DialogFont> font = DialogFont::Load(*fontPath, description->fontSize, error);
    if (!font) {
        CannotOpen(error);
        return nullptr;
    }
    // Without a host window the parent is 0.
    const HostWindow* host = m_editor.GetHostWindow();
    std::unique_ptr<DialogWindow> window =
        DialogWindow::Create(*description, std::move(font), host ? host->TopLevel() : 0, error);
    if (!window) CannotOpen(error);
    return window;
}

bool PreferencesDialog::OpenOrRaise() {
    // Stays 0 when there was no window to close, and is then still passed to RemoveEventLoopTimer.
    TimerHandle stale = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_window) {
            m_window->Show();
            // A connection killed since the last pump shows now: that dialog is gone, open anew.
            const DialogWindow::State state = m_window->Pump();
            if (state == DialogWindow::State::Open) return true;
            stale = CloseLocked(state);
        }
    }
    // Outside the lock, which a pump running now waits for (and then finds no timer of its).
    RemoveEventLoopTimer(stale);
    // The window is still null here: only this function fills it, and it runs on the interface
    // thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::unique_ptr<DialogWindow> window = MakeWindow();
    if (!window) return false;
    char version[32];
    std::snprintf(version, sizeof version, "%d.%d.%d", soravel::kMajorVersion,
                  soravel::kMinorVersion, soravel::kDotVersion);
    window->SetControlText(kVersion, version);
    // The boxes start from the live flags, not from the stored preferences.
    window->SetControlValue(kEyeCandy, Manager::ms_enableEyeCandy.load(std::memory_order_relaxed));
    window->SetControlValue(kConstantRedraw, Manager::ms_enableConstantRedraw.load(std::memory_order_relaxed));
    window->SetControlValue(kTooltip, Manager::ms_enableTooltip.load(std::memory_order_relaxed));
    window->SetControlText(kPort, std::to_string(g_OSCBasePort.load(std::memory_order_relaxed)));
    window->SetKeyFilter(kPort, PortKeyFilter);
    window->SetCommandHandler([this](uint32_t command) { Command(command); });
    // The pump waits for the lock held here, so it never sees the dialog half made.
    const TimerHandle timer = InstallEventLoopTimer(0, kPumpSeconds, PumpProc, this);
    // Leaving here destroys the local window; the members are untouched, so the next press of the
    // button starts afresh.
    if (!timer) {
        CannotOpen("no timer to pump its events");
        return false;
    }
    window->Show();
    m_window = std::move(window);
    m_timer = timer;
    // A dialog closed with OK left this true; without the reset the first pump would close the new
    // one at once.
    m_finished = false;
    return true;
}

void PreferencesDialog::Dispose() {
    // The pump timer first: once it is removed nothing on the timer thread touches the
    // window, or this object.
    TimerHandle timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The handle is taken under the lock, but the timer is removed after it is released: a
        // pump already running may be waiting for this lock, and the removal waits for that pump.
        timer = m_timer;
        m_timer = 0;  // a pump that runs now does nothing
    }
    RemoveEventLoopTimer(timer);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_window.reset();
}

void PreferencesDialog::PumpProc(TimerHandle handle, void* dialog) {
    static_cast<PreferencesDialog*>(dialog)->Pump(handle);
}

void PreferencesDialog::Pump(TimerHandle handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A late call from a timer that has been replaced or cleared does not match m_timer and must
    // not touch the current window.
    if (handle != m_timer || !m_window) return;
    const DialogWindow::State state = m_window->Pump();
    // Checked after the window's pump, because that is where an OK command sets m_finished.
    if (state == DialogWindow::State::Open && !m_finished) return;
    RemoveEventLoopTimer(CloseLocked(state));  // on its own thread: does not wait for this call
}

// The caller must hold m_mutex. The handle is returned, not removed here, because the pump may
// remove its timer under the lock while OpenOrRaise must release the lock first.
TimerHandle PreferencesDialog::CloseLocked(DialogWindow::State state) {
    if (state == DialogWindow::State::Lost)
        std::fprintf(stderr, "Soravel: the preferences dialog's connection to the X server is "
                             "gone; the dialog is closed\n");
    m_window.reset();
    const TimerHandle timer = m_timer;
    m_timer = 0;  // a pump that runs from now on does nothing
    return timer;
}

// Called from the window's own event handling, with m_mutex held. So m_window is set, and it must
// not be destroyed here: OK only marks the dialog finished and Pump closes it afterwards.
void PreferencesDialog::Command(uint32_t commandID) {
    switch (commandID) {
        case kEyeCandy:
            ToggleFlag(Manager::ms_enableEyeCandy, kPrefEnableEyeCandy, kEyeCandy);
            break;
        case kTooltip:
            ToggleFlag(Manager::ms_enableTooltip, kPrefEnableFloatingTooltip, kTooltip);
            break;
        case kConstantRedraw:
            ToggleFlag(Manager::ms_enableConstantRedraw, kPrefEnableConstantRedraw, kConstantRedraw);
            // Only switching on needs a nudge from the editor.
            if (Manager::ms_enableConstantRedraw.load(std::memory_order_relaxed)) Pend(kNudge);
            break;
        case kOK:
            // With a port that does not parse the old one stays in force, and the dialog closes
            // all the same.
            if (const std::optional<int> port = ParsePort(m_window->GetControlText(kPort))) {
                SetPrefInt(kPrefOSCBasePort, *port);
                g_OSCBasePort.store(*port, std::memory_order_relaxed);
                Pend(kRewritePort);
            }
            m_finished = true;
            break;
        case kManual:
            OpenManual();
            break;
        default:
            break;
    }
}

void PreferencesDialog::ToggleFlag(std::atomic<bool>& flag, const char* preference, uint32_t checkBox) {
    // The flag, not the box, is toggled: another editor's dialog may have changed it.
    const bool on = !flag.load(std::memory_order_relaxed);
    flag.store(on, std::memory_order_relaxed);
    SetPrefInt(preference, on ? 1 : 0);
    // The box is set to match the flag, whatever state the click left it in.
    m_window->SetControlValue(checkBox, on);
}

void PreferencesDialog::OpenManual() const {
    const std::unique_ptr<Bundle> bundle = Bundle::Plugin();
    std::error_code ec;
    const std::filesystem::path manual =
        bundle ? std::filesystem::absolute(bundle->ResourcesPath() + "/" SORAVEL_MANUAL_RESOURCE, ec)
               : std::filesystem::path();
    // With no bundle the path is empty. The error-code forms do not throw on a file system
    // failure; such a path just counts as no regular file.
    if (manual.empty() || !std::filesystem::is_regular_file(manual, ec)) {
        std::fprintf(stderr, "Soravel: the user manual (%s) is not in the plug-in's bundle\n",
                     manual.empty() ? SORAVEL_MANUAL_RESOURCE : manual.c_str());
        return;
    }
    OpenWebPage(FileURL(manual.lexically_normal().string()));
}

void PreferencesDialog::Pend(uint32_t work) {
    uint32_t bits = m_pending.load(std::memory_order_relaxed);
    // Adds work only while the open bit is set. A failed exchange reloads the bits and tests
    // again, so a close in between ends the loop; a plain OR could leave work behind after
    // EditorClosed had stored 0.
    while ((bits & kEditorOpen) &&
           !m_pending.compare_exchange_weak(bits, bits | work, std::memory_order_relaxed)) {
    }
}

// A plain store, so work left from an earlier opening is dropped too.
void PreferencesDialog::EditorOpened() { m_pending.store(kEditorOpen, std::memory_order_relaxed); }

void PreferencesDialog::EditorClosed() { m_pending.store(0, std::memory_order_relaxed); }

void PreferencesDialog::EditorIdle() {
    // Takes the waiting work in one step and keeps the open bit. Bits set after this wait for the
    // next idle, and several presses before it count as one.
    const uint32_t work = m_pending.fetch_and(kEditorOpen, std::memory_order_relaxed);
    Manager* manager = m_editor.GetManager();
    if (!(work & kEditorOpen) || !manager) return;
    if (work & kNudge) manager->NudgeGUI();
    if (work & kRewritePort) {
        const CAAUParameter& parameter = manager->GetParam(kOSCPortOffsetParameter);
        // Writes the offset parameter's present value back unchanged, so that it is set once more
        // after the base port has changed.
        parameter.SetValue(nullptr, nullptr, parameter.GetValue());
    }
}

}  // namespace Wz
