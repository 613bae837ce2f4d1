/*
 * Runs the editor's interface: it owns the elements, parameters, textures, effects and fonts,
 * builds the control in the host's window and carries events between host, elements and render
 * task. Size, fonts and help strings are set first, then CreateControl is called; tracking regions
 * follow with a later window event. A click goes through ControlHandler and HitTest to one
 * element, which m_gesture holds until EndGesture, while parameter changes come in through
 * ParameterListener. To get something drawn, the methods here raise bits on m_renderEvent for the
 * render task.
 */
#include "gui/Manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/OrnuListener.h"
#include "adaptor/Preferences.h"
#include "adaptor/ProductVersion.h"
#include "gui/Bounds.h"
#include "gui/Effect.h"
#include "gui/Font.h"
#include "gui/Group.h"
#include "gui/ManagerEditor.h"
#include "gui/StaticText.h"
#include "gui/Texture.h"
#include "gui/UIElement.h"
#include "platform/Task.h"
#include "platform/glx/GLContext.h"
#include "platform/glx/GLPbuffer.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/CustomControl.h"
#include "platform/x11/HostWindow.h"
#include "platform/x11/ToolboxObjectClass.h"
#include "platform/x11/WindowVisual.h"

namespace Wz {

std::atomic<bool> Manager::ms_enableEyeCandy{true};
std::atomic<bool> Manager::ms_enableConstantRedraw{true};
std::atomic<bool> Manager::ms_enableTooltip{false};
std::atomic<int> Manager::ms_regionID{0};
AtomicVec4 Manager::m_bannerTextColour{Vec4{0.5f, 0.5f, 0.5f, 1.0f}};

namespace {

constexpr uint32_t kRegionSignature = EventCode("Ornu");

// Window coordinates are 16-bit; a float outside their range (or not a number) has no
// integer to truncate to.
int16_t TruncatedCoordinate(float v) {
    // Written as a negated comparison because every comparison with a NaN is false: a NaN ends
    // here instead of reaching the cast, whose result would be undefined.
    if (!(v > -32768.0f)) return -32768;
    if (v >= 32767.0f) return 32767;
    return int16_t(v);
}

int16_t Coordinate(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

}  // namespace

// ---- construction and destruction ----------------------------------------------------

Manager::Manager(ManagerEditor* editor, int parameterCount)
    : m_editor(editor),
      m_listener(editor->GetListener()),
      m_noParam(editor->GetEffect(), -1, 0, 0),
      m_dataToGui(editor->GetEffect()->GetDataToGui()) {
    // The three switches are static, so reading the preferences here sets them for every manager
    // in the process.
    ms_enableEyeCandy = GetPrefInt(kPrefEnableEyeCandy, kDefaultEnableEyeCandy) != 0;
    ms_enableConstantRedraw = GetPrefInt(kPrefEnableConstantRedraw, kDefaultEnableConstantRedraw) != 0;
    ms_enableTooltip = GetPrefInt(kPrefEnableFloatingTooltip, kDefaultEnableFloatingTooltip) != 0;
    // GetParam hands out references into this vector; it is filled here and not added to
    // afterwards, so they hold until the destructor clears it.
    m_params.reserve(size_t(std::max(parameterCount, 0)));
    for (int i = 0; i < parameterCount; ++i) m_params.emplace_back(editor->GetEffect(), i, 0, 0);
    m_root = new Group(this);
    m_staticText = new StaticText(this);
    // Being in m_effects, the banner text is deleted by the destructor's loop over the effects.
    m_effects.push_back(m_staticText);
    // Comes last, when the parameters and the root exist; Detach in ReleaseWindow is its
    // counterpart.
    editor->Attach(this);
}

// The order matters. The render task ends first, so that it draws nothing that is being deleted;
// the window goes next, while the elements that EndGesture and the regions refer to are still
// alive. The elements then go before the textures, effects and fonts.
Manager::~Manager() {
    DestroyRenderTask();
    ReleaseWindow();
    m_params.clear();
    for (UIElement* element : m_elements) delete element;
    m_elements.clear();
    for (Texture* texture : m_textures) delete texture;
    m_textures.clear();
    for (Effect* effect : m_effects) delete effect;
    m_effects.clear();
    for (Font* font : m_fonts) delete font;
    m_fonts.clear();
    m_font.reset();
    m_labelFont.reset();
    m_textFieldFont.reset();
}

// Runs from Abandon and again from the destructor. The second run finds no open gesture, no
// regions, no key handler and no control, so each step that uses m_control or the window has to
// stay behind its check or its empty loop.
void Manager::ReleaseWindow() {
    // No change reaches the elements from here on.
    m_editor->Detach(this);
    // The host must not be left with an edit gesture open.
    if (m_gesture.element) {
        if (m_control) m_control->StopTrackingMouse();
        EndGesture();
    }
    m_controlClass.reset();
    for (auto& [region, element] : m_regions) {
        // Needs the control, so the regions go before m_control is reset. Clearing the element's
        // pointer keeps it from naming a released region.
        m_control->ReleaseMouseTrackingRegion(region);
        element->m_trackingRegion = nullptr;
    }
    m_regions.clear();
    m_listener.RemoveAllObjects();
    // Removed separately because CreateControl installed it on the host window's target, not on
    // the control's.
    if (m_keyHandler) m_editor->GetHostWindow()->Target().RemoveHandler(m_keyHandler);
    m_keyHandler = nullptr;
    RemoveAllHandlers();
    m_control.reset();
}

// Gives up the window side only; elements, textures, effects and fonts stay until the destructor.
void Manager::Abandon() { ReleaseWindow(); }

OrnuAuBase* Manager::GetEffect() const { return m_editor->GetEffect(); }

// ---- set-up ----------------------------------------------------------------------------

void Manager::SetHelpStrings(const char* const* texts) {
    // Ids count down from -2, so the first text gets -2 and the next -3. They never meet a
    // parameter index, which is 0 or more, or the -1 that stands for no parameter. The list ends
    // with a null pointer.
    int id = -2;
    for (; texts && *texts; ++texts, --id) m_helpStrings[id] = *texts;
}

void Manager::SetFonts(std::unique_ptr<Font> main, std::unique_ptr<Font> label,
                       std::unique_ptr<Font> textField) {
    // A font that did not load is dropped and becomes null, so the users of the three fonts need
    // to test for null only.
    auto loaded = [](std::unique_ptr<Font> font) { return font && font->IsLoaded() ? std::move(font) : nullptr; };
    m_font = loaded(std::move(main));
    m_labelFont = loaded(std::move(label));
    m_textFieldFont = loaded(std::move(textField));
}

void Manager::SetWindowSize(int width, int height) {
    m_width = width;
    m_height = height;
}

void Manager::SetBackgroundColour(float r, float g, float b) {
    m_backgroundColour[0] = r;
    m_backgroundColour[1] = g;
    m_backgroundColour[2] = b;
}

void Manager::RegisterCustomControl() {
    static const EventTypeSpec kControlEvents[] = {{kEventClassControl, kEventControlClick},
                                                   {kEventClassMouse, kEventMouseEntered},
                                                   {kEventClassMouse, kEventMouseExited}};
    // From the manager's address, so that a second manager starts elsewhere; the registry
    // refuses a name that is taken.
    int counter = int(reinterpret_cast<uintptr_t>(this));
    // Goes round until the registry accepts a name, so it returns only with m_controlClass set.
    for (;; ++counter) {
        char name[64];
        std::snprintf(name, sizeof name, "com.Ornu.Wzgui%d.cntrl", counter);
        m_controlClass = ToolboxObjectClass::Register(name, ControlHandler, this, kControlEvents, 3);
        if (m_controlClass) {
            m_className = name;
            return;
        }
    }
}

// Needs SetWindowSize beforehand, since the scales below divide by the width and height, and
// SetFonts if the banner is to appear. Without a host window, or with the control already built,
// it does nothing.
void Manager::CreateControl(float x, float y) {
    HostWindow* window = m_editor->GetHostWindow();
    if (!window || m_control) return;

    char banner[64];
    std::snprintf(banner, sizeof banner, "brannoch : soravel %d.%d.%d", soravel::kMajorVersion,
                  soravel::kMinorVersion, soravel::kDotVersion);
    if (m_font && m_showBanner)
        m_staticText->Add(banner, 60.0f, m_bannerY - 0.5f * m_font->Descender(), &m_frameBannerTextColour);

    m_fieldOfView = 65.0f;
    m_aspect = float(m_width) / float(m_height);
    // Clip space is 2 units wide, from -1 to 1: at a width of 400 one pixel is 0.005.
    m_pixelToClipX = 2.0f / float(m_width);
    m_pixelToClipY = 2.0f / float(m_height);
    // 0.567232 is 32.5 degrees, half of the 65 degree field of view. At this distance the view is
    // exactly as tall as the window, so one unit is one pixel: a height of 400 gives about 314.
    // The two angles have to change together.
    m_cameraDistance = (float(m_height) / 2.0f) / std::tan(0.567232f);
    m_halfWidth = float(m_width) / 2.0f;
    m_halfHeight = float(m_height) / 2.0f;
    m_lightTarget[0] = float(m_width) * 0.5f;
    m_lightTarget[1] = float(m_height) * 0.5f;

    static const EventTypeSpec kWindowEvents[] = {
        {kEventClassWindow, kEventWindowFocusRelinquish}, {kEventClassWindow, kEventWindowDrawContent},
        {kEventClassWindow, kEventWindowShowing},          {kEventClassWindow, kEventWindowHiding},
        {kEventClassWindow, kEventWindowShown},            {kEventClassWindow, kEventWindowHidden},
        {kEventClassWindow, kEventWindowBoundsChanged},    {kEventClassWindow, kEventWindowActivated}};
    // The 8 is the number of entries in kWindowEvents and has to follow the table.
    WantEventTypes(&window->Target(), 8, kWindowEvents);

    // The pointer's coordinates are the control's own: its origin is its top-left corner.
    m_controlRect = {0, 0, Coordinate(m_height), Coordinate(m_width)};

    // Has to come before the control, which is built from *m_controlClass.
    RegisterCustomControl();
    // The window's visual is the GL configuration's, fixed before the render task exists.
    m_windowFormat = GLPixelFormat::ChooseForWindow(window->GetDisplay(), window->Screen());
    // Without a suitable GL configuration the control is still created, with the window's default
    // visual.
    const WindowVisual visual = m_windowFormat ? m_windowFormat->visual
                                               : DefaultWindowVisual(window->GetDisplay(), window->Screen());
    m_control = std::make_unique<CustomControl>(*window, *m_controlClass, int(x), int(y), m_width,
                                                m_height, visual);
    m_editor->EmbedControl(*m_control);

    static const EventTypeSpec kRawKeyDown = {kEventClassKeyboard, kEventRawKeyDown};
    // Keys are taken from the window's target, but they end up in the same ControlHandler as the
    // control's own events.
    m_keyHandler = window->Target().InstallHandler(ControlHandler, &kRawKeyDown, 1, this);
}

// ---- for the elements --------------------------------------------------------------------

void Manager::AddElement(UIElement* element) { m_elements.push_back(element); }

void Manager::AddTexture(Texture* texture) { m_textures.push_back(texture); }

void Manager::AddEffect(Effect* effect) { m_effects.push_back(effect); }

Font* Manager::AddFont(std::unique_ptr<Font> font) {
    if (!font) return nullptr;
    // The raw pointer now belongs to m_fonts, and the destructor deletes it; the caller must not.
    m_fonts.push_back(font.release());
    return m_fonts.back();
}

void Manager::AddToListener(UIElement* element, const CAAUParameter& parameter) {
    // The element comes back as the untyped object of ParameterListener, which casts it to
    // UIElement.
    m_listener.Add(long(parameter.GetParameterID()), element);
}

int Manager::AddHelpString(const char* text) {
    for (const auto& [id, existing] : m_helpStrings)
        if (existing == text) return id;
    // Equal texts share an id. A new one goes below the first key, which has to be the lowest:
    // with -2, -3 and -4 in use the next is -5.
    const int id = m_helpStrings.empty() ? -2 : m_helpStrings.begin()->first - 1;
    m_helpStrings[id] = text;
    return id;
}

const std::string* Manager::GetHelpString(int id) const {
    auto it = m_helpStrings.find(id);
    return it == m_helpStrings.end() ? nullptr : &it->second;
}

void Manager::SetEditingParam(int id) {
    // Help ids and -1 are negative, so they never reach the host as a parameter.
    if (id < 0) return;  // an element without a parameter
    m_editingParam = id;
    GetEffect()->beginEdit(id);
}

void Manager::UnsetEditingParam(int id) {
    // Only the parameter whose edit is open can close it, so a second call for the same id does
    // not send the host another endEdit.
    if (id < 0 || id != m_editingParam) return;
    GetEffect()->endEdit(id);
    m_editingParam = -1;
}

void Manager::SetMouseOverParam(int id, UIElement* element) {
    m_mouseOverParam = id;
    m_mouseOverParamElement = element;
    // With constant redraw on, the next frame shows the change anyway.
    if (!ms_enableConstantRedraw) NudgeGUI();
}

bool Manager::KeyPressed(char character) {
    // Without a focused element the host keeps its keys.
    UIElement* focus = m_keyboardFocus;
    if (!focus || !focus->Keypress(character)) return false;
    NudgeGUI();
    return true;
}

void Manager::SetKeyboardFocusElement(UIElement* element) {
    // The old element hears of the loss while it is still recorded as the focus; setting the same
    // element again does not make it lose anything.
    if (UIElement* focus = m_keyboardFocus; focus && focus != element) focus->LostFocus();
    m_keyboardFocus = element;
    if (!m_control) return;
    m_control->SetKeyEventsWanted(element != nullptr);
    // Only a null element gives the input focus back to the host; passing from one field to
    // another keeps it.
    if (!element) m_control->ReturnInputFocus();
}

void Manager::SetUserFocusWindow() {
    if (m_control) m_control->TakeInputFocus();
}

void Manager::FormatParamValue(const CAAUParameter& parameter, char* text, size_t size) const {
    if (size == 0) return;
    // From here on the text is terminated on every path, and stays empty when the parameter has no
    // owner or its id is out of range.
    text[0] = 0;
    const long id = long(parameter.GetParameterID());
    if (!parameter.GetOwner() || id < 0 || id >= parameter.GetOwner()->getNumParams()) return;
    // Roomier than any display text; the effect's own limit is far below it.
    char display[256] = {};
    parameter.GetOwner()->getParameterDisplay(VstInt32(id), display);
    // Ends the text even if the effect filled the whole buffer; the copy below then cuts it to the
    // caller's size.
    display[sizeof display - 1] = 0;
    std::snprintf(text, size, "%s", display);
}

// A given rect is used as it is, in the control's coordinates; without one the element's world box
// is converted. Null comes back when there is no control or the box is empty, and nothing is
// recorded then.
MouseTrackingRegion* Manager::CreateTrackingRegion(UIElement* element, const Rect* rect) {
    if (!m_control) return nullptr;
    Rect r;
    if (rect) {
        r = *rect;
    } else {
        Bounds box;
        element->GetWorldBounds(box);
        if (box.IsEmpty()) return nullptr;  // an element without a box, an empty group
        BoundsToRect(box.m_min.x, box.m_max.x, box.m_min.y, box.m_max.y, r);
    }
    // The id counter is static and atomic, so regions of different managers get different ids.
    MouseTrackingRegion* region = m_control->CreateMouseTrackingRegion(
        r, {kRegionSignature, ms_regionID.fetch_add(1)}, element, &m_control->Target());
    // Recorded on both sides: HandleMouseEvent finds the element by its region, and ReleaseWindow
    // uses the map to release the regions.
    m_regions[region] = element;
    element->m_trackingRegion = region;
    return region;
}

// Turns the elements' upward y into the control's downward y. In a control 400 high, a box from
// bottom 10 to top 30 gets top 370 and bottom 390.
void Manager::BoundsToRect(float left, float right, float bottom, float top, Rect& rect) const {
    rect.left = Coordinate(m_controlRect.left + TruncatedCoordinate(left));
    rect.right = Coordinate(m_controlRect.left + TruncatedCoordinate(right));
    rect.top = Coordinate(m_controlRect.bottom - TruncatedCoordinate(top));
    rect.bottom = Coordinate(m_controlRect.bottom - TruncatedCoordinate(bottom));
}

void Manager::GetTopLeft(float& bottomY, float& leftX, Rect& rect) const {
    // The y handed out is the control's bottom edge, from which HandleControlEvent and
    // MouseTracked subtract the pointer's y.
    bottomY = float(m_controlRect.bottom);
    leftX = float(m_controlRect.left);
    rect = m_controlRect;
}

void Manager::NudgeGUI() const { m_renderEvent.Set(kRenderDraw); }

void Manager::RequestRedrawLabels() const { m_renderEvent.Set(kRenderRedrawLabels); }

void Manager::ExtendBounds(Bounds& box) const { m_root->ExtendBounds(box); }

const CAAUParameter& Manager::GetParam(int index) const {
    // An index out of range, such as -1, yields m_noParam, so callers get a valid reference in
    // every case.
    return index >= 0 && index < int(m_params.size()) ? m_params[size_t(index)] : m_noParam;
}

// Both pointers are untyped: reference has to be the manager, and object the element given to
// AddToListener.
void Manager::ParameterListener(void* reference, void* object, long parameterID, float value) {
    auto* self = static_cast<Manager*>(reference);
    static_cast<UIElement*>(object)->ParameterChange(self->GetParam(int(parameterID)), value);
    if (!ms_enableConstantRedraw) self->NudgeGUI();
}

// ---- the control's events ------------------------------------------------------------------

int32_t Manager::ControlHandler(const PlatformEvent& event, void* manager) {
    // Serves both the control class and the window's key handler. A key that no element takes is
    // reported as not handled and so stays available to the host; other events count as handled
    // whether or not anything reacted.
    auto* self = static_cast<Manager*>(manager);
    if (event.eventClass == kEventClassKeyboard) {
        if (event.characterCount < 1) return kEventNotHandled;
        return self->KeyPressed(event.characters[0]) ? kEventHandled : kEventNotHandled;
    }
    if (event.eventClass == kEventClassMouse)
        self->HandleMouseEvent(event);
    else if (event.eventClass == kEventClassControl)
        self->HandleControlEvent(event);
    return kEventHandled;
}

void Manager::HandleControlEvent(const PlatformEvent& event) {
    if (event.eventKind != kEventControlClick) return;
    float bottomY = 0, leftX = 0;
    Rect rect;
    GetTopLeft(bottomY, leftX, rect);
    // Elements measure y upwards from the bottom edge: with bottomY 400, a click at y 30 becomes
    // 370.
    Point p{event.mouseLocation.x - leftX, bottomY - event.mouseLocation.y};
    HandleMouse(p, event.keyModifiers, bottomY, leftX);
}

void Manager::HandleMouseEvent(const PlatformEvent& event) {
    if (event.eventKind != kEventMouseEntered && event.eventKind != kEventMouseExited) return;
    auto it = m_regions.find(event.region);
    if (it == m_regions.end()) {
        std::puts("region map weirdness");
        return;
    }
    UIElement* element = it->second;
    // The root has a region over the whole control, but entering or leaving it concerns no
    // element.
    if (!element->IsVisible() || element == m_root) return;
    if (event.eventKind == kEventMouseEntered) {
        m_mouseOverElement = element;
        element->MouseEntered();
    } else {
        // The comparison covers an enter that arrives before the old element's exit: the late exit
        // then leaves the new element recorded.
        if (element == m_mouseOverElement) m_mouseOverElement = nullptr;
        element->MouseExited();
    }
}

// ---- mouse gestures --------------------------------------------------------------------------

void Manager::HandleMouse(Point& p, uint32_t modifiers, float bottomY, float leftX) {
    // Any click ends text entry.
    if (m_keyboardFocus) SetKeyboardFocusElement(nullptr);
    UIElement* hit = m_root->HitTest(p);
    if (!hit) return;
    hit->MouseDown(p, modifiers);
    // The rest of the gesture comes with the pointer's reports to MouseTracked.
    m_gesture = {hit, modifiers, bottomY, leftX, p};
    // If the pointer cannot be tracked no release will be reported, so the gesture ends at once
    // and MouseDown still gets its MouseUp.
    if (!m_control || !m_control->TrackMouse(this)) EndGesture();
}

void Manager::MouseTracked(const Point& location, uint32_t modifiers, bool released) {
    // Reports that arrive after the gesture has ended are ignored.
    if (!m_gesture.element) return;
    // The controls follow their own changes during the drag.
    m_listener.DoCallbacks();
    UIElement* element = m_gesture.element;
    // A reference, so the converted position is stored in m_gesture and EndGesture passes the
    // latest one to MouseUp.
    Point& p = m_gesture.p;
    p = {location.x - m_gesture.leftX, m_gesture.bottomY - location.y};
    if (modifiers != m_gesture.modifiers) {
        // Coarse to fine dragging and back; an element that fires or toggles on a press keeps
        // its one gesture.
        if (element->RestartsGestureOnModifierChange()) {
            // The release carries the old modifiers and the press the new ones, which makes the
            // element take a new starting point, as Knob does for its rate.
            element->MouseUp(p, m_gesture.modifiers);
            element->MouseDown(p, modifiers);
        }
        // Stored even when the element does not restart, so that each change is noticed once.
        m_gesture.modifiers = modifiers;
    }
    if (released) {
        // The release position goes to MouseUp alone, without a last MouseDrag.
        EndGesture();
        return;
    }
    element->MouseDrag(p, modifiers);
}

void Manager::EndGesture() {
    UIElement* element = m_gesture.element;
    // Cleared before MouseUp, so that whatever MouseUp sets off finds no gesture open.
    m_gesture.element = nullptr;
    element->MouseUp(m_gesture.p, m_gesture.modifiers);
    // Closes an edit that MouseUp left open; with m_editingParam already -1 it does nothing.
    UnsetEditingParam(m_editingParam);
    GetEffect()->updateDisplay();
}

// ---- tracking regions and window events ----------------------------------------------------

void Manager::CreateTrackingRegions() {
    // The root is given the control's whole rectangle, rather than the box around its children.
    CreateTrackingRegion(m_root, &m_controlRect);
    for (UIElement* element : m_elements) element->CreateTrackingRegions();
}

void Manager::CreateTrackingRegionsOnce() {
    // Without a control the flag stays set, so a later event tries again. Any of three window
    // events may come first, and the flag makes sure the regions are created once.
    if (!m_needTrackingRegions || !m_control) return;
    m_needTrackingRegions = false;
    CreateTrackingRegions();
}

bool Manager::HandleEvent(const PlatformEvent& event) {
    if (event.eventClass != kEventClassWindow) return false;
    switch (event.eventKind) {
        case kEventWindowDrawContent:
            CreateTrackingRegionsOnce();
            NudgeGUI();  // X keeps nothing of what the window showed
            break;
        case kEventWindowActivated:
            CreateTrackingRegionsOnce();
            break;
        case kEventWindowShowing:
            CreateTrackingRegionsOnce();
            m_renderEvent.Set(kRenderShowing);
            break;
        case kEventWindowHiding:
            m_renderEvent.Set(kRenderHiding);
            break;
        case kEventWindowBoundsChanged:
            // A mere move of the window needs no new drawing size, so it is passed over.
            if (event.attributes & kWindowBoundsChangeSizeChanged) m_renderEvent.Set(kRenderResize);
            break;
        case kEventWindowFocusRelinquish:
            if (m_keyboardFocus) SetKeyboardFocusElement(nullptr);
            break;
        default:
            break;
    }
    // False for the events acted on above as well: the manager only observes the window's events.
    return false;
}

}  // namespace Wz
