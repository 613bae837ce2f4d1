// The engine of an open editor: it puts a custom control of its own class into the host's
// window, owns every element, effect and parameter descriptor of the interface, turns the
// control's clicks into mouse gestures on the elements and the tracking regions' crossings
// into mouse-over changes, keeps the keyboard focus, forwards parameter changes to the
// elements, and wakes the render task through its event bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adaptor/CAAUParameter.h"
#include "gui/CarbonEventHandler.h"
#include "gui/Vec3.h"
#include "platform/EventGroup.h"
#include "platform/Point.h"
#include "platform/Rect.h"
#include "platform/x11/MouseTracker.h"

class OrnuAuBase;
class OrnuListener;
struct DataToGui;

namespace Wz {

class CustomControl;
class Effect;
class Group;
class ManagerEditor;
class MouseTrackingRegion;
class ToolboxObjectClass;
class UIElement;
struct Bounds;

class Manager : public CarbonEventHandler, private MouseTracker {
public:
    // Render-task event bits, set on m_renderEvent.
    static constexpr uint32_t kRenderQuit = 1;
    static constexpr uint32_t kRenderShowing = 2;       // wake up
    static constexpr uint32_t kRenderHiding = 4;        // sleep until the next event
    static constexpr uint32_t kRenderDraw = 8;          // draw a frame
    static constexpr uint32_t kRenderResize = 16;       // recompute the buffer rectangle
    static constexpr uint32_t kRenderRedrawLabels = 32;

    /// Bytes of the text FormatParamValue fills at most, terminator included.
    static constexpr size_t kParamTextBytes = 128;

    /// Interface thread. Reads the three class-wide flags from the preferences, makes one
    /// descriptor per parameter and the root group.
    Manager(ManagerEditor* editor, int parameterCount);
    /// Interface thread. Ends a gesture still open (its edit gesture too), then deletes every
    /// element in creation order and every effect, and takes the control out of the window.
    ~Manager() override;

    // ---- set-up (interface thread, before CreateControl) --------------------------------
    /// A null-terminated list: the texts get the help ids -2, -3, … in list order.
    void SetHelpStrings(const char* const* texts);
    void SetWindowSize(int width, int height);
    /// Puts the control, of the current size, at (x, y) of the host's window.
    void CreateControl(float x, float y);

    // ---- for the elements and the builder (interface thread) -----------------------------
    void AddElement(UIElement* element);
    void AddToListener(UIElement* element, const CAAUParameter& parameter);
    /// The id of an equal text if there is one, otherwise a new id below every other.
    int AddHelpString(const char* text);
    /// Opens the host's edit gesture for the parameter.
    void SetEditingParam(int id);
    /// Closes it, if it is the one open.
    void UnsetEditingParam(int id);
    /// What the status line shows and where the tooltip goes.
    void SetMouseOverParam(int id, UIElement* element);
    /// The element that key presses go to, or none; the one that had the focus loses it.
    void SetKeyboardFocusElement(UIElement* element);
    /// Keys reach the editor from now on, wherever the pointer is.
    void SetUserFocusWindow();
    /// The effect's display text of the parameter's value, at most size - 1 bytes.
    void FormatParamValue(const CAAUParameter& parameter, char* text, size_t size) const;
    /// A region over rect, or over the element's surface box when rect is null; none for an
    /// element without a box, and before CreateControl.
    MouseTrackingRegion* CreateTrackingRegion(UIElement* element, const Rect* rect);
    /// Surface coordinates (y up) to window coordinates (y down), truncated toward zero.
    void BoundsToRect(float left, float right, float bottom, float top, Rect& rect) const;
    /// The origin of surface coordinates: the control's bottom edge and left edge, and its
    /// rectangle, in the platform's global (here: the control's own) coordinates.
    void GetTopLeft(float& bottomY, float& leftX, Rect& rect) const;
    /// Starts one mouse gesture at p (surface coordinates); it runs until the button is released.
    void HandleMouse(Point& p, uint32_t modifiers, float bottomY, float leftX);
    /// Any thread, no lock held: a frame, or a redraw of the label layer, is wanted.
    void NudgeGUI() const;
    void RequestRedrawLabels() const;
    void ExtendBounds(Bounds& box) const;
    /// The listener's callback (interface thread): the element gets the change.
    static void ParameterListener(void* reference, void* object, long parameterID, float value);

    // ---- state read by the elements and the render task ----------------------------------
    /// An index the effect does not have answers a descriptor that reads 0 and writes nothing.
    const CAAUParameter& GetParam(int index) const;
    /// None for an id without a text.
    const std::string* GetHelpString(int id) const;
    int GetMouseOverParam() const { return m_mouseOverParam.load(std::memory_order_relaxed); }
    int GetEditingParam() const { return m_editingParam.load(std::memory_order_relaxed); }
    UIElement* GetMouseOverElement() const { return m_mouseOverElement.load(std::memory_order_relaxed); }
    UIElement* GetMouseOverParamElement() const {
        return m_mouseOverParamElement.load(std::memory_order_relaxed);
    }
    UIElement* GetKeyboardFocusElement() const { return m_keyboardFocus; }
    Group* GetRoot() const { return m_root; }
    ManagerEditor* GetEditor() const { return m_editor; }
    DataToGui* GetDataToGui() const { return m_dataToGui; }
    const std::string& GetClassName() const { return m_className; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // Shader effects, continuous redrawing and the floating tooltip: read from the
    // preferences by every manager, toggled by the preferences dialog, read by render tasks.
    static std::atomic<bool> ms_enableEyeCandy;
    static std::atomic<bool> ms_enableConstantRedraw;
    static std::atomic<bool> ms_enableTooltip;

    // ---- hooks of a derived manager, called on the render task ---------------------------
    /// Once, at the end of GL set-up.
    virtual void InitialiseRendering() {}
    /// During GL shut-down.
    virtual void ShutdownRendering() {}
    /// While the label layer is drawn, before the labels.
    virtual void RenderBackground() {}

    /// Window events of the host's window; never reported as handled, so the host sees them.
    bool HandleEvent(const PlatformEvent& event) override;

protected:
    std::vector<UIElement*> m_elements;  // creation order; owned
    std::vector<Effect*> m_effects;      // owned
    Group* m_root;
    ManagerEditor* m_editor;
    OrnuListener& m_listener;  // the editor's: it outlives the manager
    std::vector<CAAUParameter> m_params;
    CAAUParameter m_noParam;
    bool m_needTrackingRegions = true;

    // Custom control.
    std::unique_ptr<ToolboxObjectClass> m_controlClass;
    std::string m_className;
    std::unique_ptr<CustomControl> m_control;
    Rect m_controlRect;  // in the control's own coordinates
    EventTarget::HandlerRef m_keyHandler = nullptr;

    // Interaction: written by the interface thread, read by the render task.
    std::map<MouseTrackingRegion*, UIElement*> m_regions;
    std::atomic<int> m_mouseOverParam{-1};
    std::atomic<int> m_editingParam{-1};
    std::atomic<UIElement*> m_mouseOverElement{nullptr};
    std::atomic<UIElement*> m_mouseOverParamElement{nullptr};
    UIElement* m_keyboardFocus = nullptr;
    float m_lightTarget[2] = {0, 0};
    float m_lightPosition[4] = {0, 0, 50, 1};
    std::map<int, std::string> m_helpStrings;

    // Geometry.
    int m_width = 1;
    int m_height = 1;
    float m_aspect = 1;
    float m_pixelToClipX = 2;
    float m_pixelToClipY = 2;
    float m_fieldOfView = 65;
    float m_cameraDistance = 0;
    float m_halfWidth = 0.5f;
    float m_halfHeight = 0.5f;

    DataToGui* m_dataToGui;
    /// Wake-ups of the render task: ORed in by any thread, taken by the task's wait.
    mutable EventGroup m_renderEvent;

    static std::atomic<int> ms_regionID;

private:
    struct Gesture {
        UIElement* element = nullptr;
        uint32_t modifiers = 0;
        float bottomY = 0;
        float leftX = 0;
        Point p;
    };

    static int32_t ControlHandler(const PlatformEvent& event, void* manager);
    void RegisterCustomControl();
    void HandleControlEvent(const PlatformEvent& event);
    void HandleMouseEvent(const PlatformEvent& event);
    void CreateTrackingRegionsOnce();
    void CreateTrackingRegions();
    void MouseTracked(const Point& location, uint32_t modifiers, bool released) override;
    void EndGesture();
    OrnuAuBase* GetEffect() const;

    Gesture m_gesture;
};

}  // namespace Wz
