// The engine of an open editor: it puts a custom control of its own class into the host's
// window, owns every element, texture, effect, font and parameter descriptor of the
// interface, turns the control's clicks into mouse gestures on the elements and the tracking
// regions' crossings into mouse-over changes, keeps the keyboard focus, forwards parameter
// changes to the elements, and runs the render task that owns the GL contexts and draws the
// frames (ManagerRenderTask.cpp, ManagerFrame.cpp), waking it through its event bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adaptor/CAAUParameter.h"
#include "gui/AtomicVec4.h"
#include "gui/CarbonEventHandler.h"
#include "gui/Vec3.h"
#include "gui/Vec4.h"
#include "platform/EventGroup.h"
#include "platform/Point.h"
#include "platform/Rect.h"
#include "platform/Semaphore.h"
#include "platform/glx/GLExtensions.h"
#include "platform/glx/GLPixelFormat.h"
#include "platform/x11/MouseTracker.h"

class OrnuAuBase;
class OrnuListener;
struct DataToGui;

namespace Wz {

class CustomControl;
class Effect;
class Font;
class GLContext;
class GLPbuffer;
class Group;
class StaticText;
class Task;
class Texture;
class X11Connection;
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
    /// The label layer's texture: the surface must not be larger.
    static constexpr int kLabelLayerWidth = 1024;
    static constexpr int kLabelLayerHeight = 512;
    /// How long DestroyRenderTask waits for the task.
    static constexpr long kRenderTaskStopMs = 10000;

    /// Interface thread. Reads the three class-wide flags from the preferences, makes one
    /// descriptor per parameter, the root group and the static text.
    Manager(ManagerEditor* editor, int parameterCount);
    /// Interface thread, after DestroyRenderTask (which it calls, in case). Ends a gesture
    /// still open (its edit gesture too), then deletes every element in creation order, every
    /// texture, effect and font, and takes the control out of the window.
    ~Manager() override;

    // ---- set-up (interface thread, before CreateControl) --------------------------------
    /// A null-terminated list: the texts get the help ids -2, -3, … in list order.
    void SetHelpStrings(const char* const* texts);
    /// The main font (status line, banner, titles, tooltip), the font of DrawLabel and that of
    /// text fields and drop-downs; a font that did not load is kept as none.
    void SetFonts(std::unique_ptr<Font> main, std::unique_ptr<Font> label,
                  std::unique_ptr<Font> textField);
    void SetWindowSize(int width, int height);
    /// Whether the overlay pass (RenderPass2) is drawn each frame.
    void SetRenderPass2(bool on) { m_renderPass2 = on; }
    /// Appearance: the status strip's colour, the label layer's clear colour, the y of the
    /// status line and banner, and whether the banner shows.
    void SetStatusColour(const Vec4& colour) { m_statusColour = colour; }
    void SetBackgroundColour(float r, float g, float b);
    void SetBannerY(float y) { m_bannerY = y; }
    void SetShowBanner(bool show) { m_showBanner = show; }
    /// Puts the control, of the current size, at (x, y) of the host's window, with the banner
    /// in the static text; its window has the visual of the GL configuration the render task
    /// will draw with.
    void CreateControl(float x, float y);
    /// Starts the render task (after CreateControl and the whole layout: the task reads the
    /// lists without locks). A second call only says so.
    void CreateRenderTask();
    /// Stops the render task: the quit bit, then at most kRenderTaskStopMs for its GL
    /// shut-down. False when it did not end in time: it is then left to end on its own, and the
    /// caller must keep (leak) the manager and everything it owns.
    bool DestroyRenderTask();
    /// Interface thread, after DestroyRenderTask failed, instead of the destructor: takes the
    /// control out of the window and the manager out of the editor, keeping everything the
    /// render task may still touch.
    void Abandon();

    // ---- for the elements and the builder (interface thread) -----------------------------
    void AddElement(UIElement* element);
    /// The manager owns what is added; all of it before CreateRenderTask.
    void AddTexture(Texture* texture);
    void AddEffect(Effect* effect);
    /// A further font, preloaded and unloaded with the named ones; answers it (none stays none).
    Font* AddFont(std::unique_ptr<Font> font);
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
    /// A typed character, from the window or from the host: the focused element's, if it
    /// uses it (a frame then shows it); false sends it on to the host.
    bool KeyPressed(char character);
    /// Interface thread and render task (the status line), no lock held: the effect's display
    /// text of the parameter's value, at most size - 1 bytes.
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

    // ---- state read by the elements and the render task (no lock held) --------------------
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
    /// Interface thread writes, the render task reads (a focused field draws so).
    UIElement* GetKeyboardFocusElement() const { return m_keyboardFocus.load(std::memory_order_relaxed); }
    Group* GetRoot() const { return m_root; }
    /// None when there is no such font, or it did not load.
    const Font* GetFont() const { return m_font.get(); }
    const Font* GetLabelFont() const { return m_labelFont.get(); }
    const Font* GetTextFieldFont() const { return m_textFieldFont.get(); }
    StaticText* GetStaticText() const { return m_staticText; }
    /// Render task, after InitGL: what the on-screen context offers.
    const GLCapabilities& GetCapabilities() const { return m_capabilities; }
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
    /// The banner's and the status line's text colour, for every editor: a script may set it
    /// from any instance while other editors draw.
    static AtomicVec4 m_bannerTextColour;

    // ---- the render task's own operations (called on the task only) ---------------------
    void RenderTaskMain();
    void InitGL();
    void ShutdownGL();
    void RenderTaskHandleResize();
    /// Update of every effect in list order.
    void Update();
    /// One frame: the 3-D pass, the label layer as background, the 2-D pass; swapped.
    void Draw();
    void Draw3d();
    void Draw2d();
    /// The root group's Render, every effect's Render2d, and the overlay pass when it is on.
    void Render() const;
    /// The label layer: the background and every visible element's DrawLabel.
    void RedrawLabels();
    void FinalPositions();
    void LoadTextures();
    void UnloadTextures();

    // ---- hooks of a derived manager, called on the render task ---------------------------
    /// Once, at the end of GL set-up.
    virtual void InitialiseRendering() {}
    /// During GL shut-down.
    virtual void ShutdownRendering() {}
    /// During GL shut-down, first, with the context that draws the label layer current: what
    /// RenderBackground made lives there.
    virtual void ShutdownLabelRendering() {}
    /// While the label layer is drawn, before the labels.
    virtual void RenderBackground() {}
    /// Each frame, in clip coordinates: the label layer over the whole surface.
    virtual void DrawBackground();

    /// Window events of the host's window; never reported as handled, so the host sees them.
    bool HandleEvent(const PlatformEvent& event) override;

protected:
    /// Clip coordinates: the label layer's texture over the whole surface, in white.
    void DrawLabelLayerQuad() const;

    // Content, all owned.
    std::vector<UIElement*> m_elements;  // creation order
    std::vector<Texture*> m_textures;
    std::vector<Effect*> m_effects;      // the static text first
    std::vector<Font*> m_fonts;
    Group* m_root;
    bool m_renderPass2 = false;
    ManagerEditor* m_editor;
    OrnuListener& m_listener;  // the editor's: it outlives the manager
    std::unique_ptr<Font> m_font;
    std::unique_ptr<Font> m_labelFont;
    std::unique_ptr<Font> m_textFieldFont;
    StaticText* m_staticText;
    // The banner's text colour as the frame being drawn uses it (render task only); the
    // banner's static text entry reads it.
    Vec4 m_frameBannerTextColour = m_bannerTextColour.Load();
    std::vector<CAAUParameter> m_params;
    CAAUParameter m_noParam;
    bool m_needTrackingRegions = true;

    // Graphics resources: touched by the render task only.
    std::unique_ptr<X11Connection> m_renderConnection;  // the task's own
    std::unique_ptr<GLPixelFormat> m_pixelFormat;
    std::unique_ptr<GLContext> m_context;
    std::unique_ptr<GLPixelFormat> m_offscreenPixelFormat;
    std::unique_ptr<GLContext> m_offscreenContext;
    std::unique_ptr<GLPbuffer> m_offscreenSurface;
    std::vector<uint8_t> m_offscreenBuffer;  // the pbuffer's pixels on their way to the texture
    unsigned m_labelTexture = 0;
    unsigned m_labelFramebuffer = 0;
    GLCapabilities m_capabilities;
    int m_drawableWidth = 1;  // the window's size as the task last saw it
    int m_drawableHeight = 1;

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
    std::atomic<UIElement*> m_keyboardFocus{nullptr};
    float m_lightTarget[2] = {0, 0};
    float m_lightPosition[4] = {0, 0, 50, 1};
    // The floating tooltip: render task only.
    float m_tooltipAlpha = 0;
    float m_tooltipRect[4] = {0, 0, 0, 0};  // x, y, width, height
    char m_tooltipText[256] = {};
    std::map<int, std::string> m_helpStrings;
    int m_cachedHelpId = 0;  // the status line's last help lookup (render task)
    const std::string* m_cachedHelpText = nullptr;

    // Appearance, set by the layout.
    Vec4 m_statusColour{0.9f, 0.9f, 0.9f, 0.1f};
    float m_backgroundColour[3] = {0, 0, 0};
    float m_bannerY = 0;
    bool m_showBanner = true;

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
    bool m_renderTaskRunning = false;
    std::unique_ptr<Task> m_renderTask;
    Semaphore m_renderDone;
    // What the interface thread hands the task: the window, its screen and GL configuration.
    std::optional<GLPixelFormat::ForWindow> m_windowFormat;
    unsigned long m_window = 0;
    int m_screen = 0;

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
    /// Everything of the window: the gesture, the control, its class and regions, the handlers.
    void ReleaseWindow();
    OrnuAuBase* GetEffect() const;
    static void RenderTaskEntry(void* manager);
    // Frame parts (ManagerFrame.cpp).
    void DrawStatusLine(std::string& tooltip);
    void DrawTooltip(const std::string& text);
    void ReportGLError(const char* where) const;
    bool CreateLabelFramebuffer();
    bool CreateOffscreenSurface();
    void UploadOffscreenLabels();
    // Test builds read the frames drawn through a property of the window.
    void PublishFrameCount(bool finished);
    bool m_publishFrames = false;
    unsigned long m_framesAtom = 0;
    long m_framesStarted = 0;
    long m_framesFinished = 0;

    Gesture m_gesture;
};

}  // namespace Wz
