// The Lua GUI builder: an editor whose layout a script (gui.lua, from the selected skin or the
// plug-in's own resources) builds at run time. It owns the layout script's state for its
// whole life, registers the layout API there, asks the script for the window size and the
// fonts, and runs the script's createUI each time the editor opens, on the manager the
// derived view makes. Abstract: which concrete controls the API makes is the view's choice
// (CreateKnob and its sisters).
//
// Everything here runs on the host's interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/Button.h"
#include "gui/ManagerEditor.h"
#include "gui/Slider.h"
#include "gui/StatefulButton.h"
#include "midi/ParameterNames.h"
#include "midi/ScriptLibrary.h"

struct lua_State;
class OrnuAuBase;

namespace Wz {

class Bundle;
class Font;
class Manager;
class UIElement;

class Editor : public ManagerEditor {
public:
    /// What a button made by the script calls when it fires.
    using ButtonCallback = Button::Callback;
    struct ButtonEntry {
        ButtonCallback callback;
        int helpID;
    };
    /// The view's buttons by the names the script gives button().
    using ButtonTable = std::map<std::string, ButtonEntry, std::less<>>;

    /// Registry keys of the layout state (light userdata: the addresses of these texts).
    static const char kViewRefcon[];    // the editor
    static const char kParamLookup[];   // the parameter-name map
    static const char kButtonLookup[];  // the view's button table, while createUI runs

    /// The window size the script may ask for.
    static constexpr int kMaxWidth = 1024;
    static constexpr int kMaxHeight = 512;

    /// Metatables of the userdata the API hands out.
    static constexpr const char* kGroupTag = "Wzgui.Group";
    static constexpr const char* kElementTag = "Wzgui.Element";
    static constexpr const char* kTextureTag = "Wzgui.Texture";
    static constexpr const char* kFontTag = "Wzgui.Font";

    /// Reads the "Skin" preference and finds its bundle; creates no Lua state and opens no X
    /// connection. scripts: the extra script functions the effect's wiring hands the MIDI
    /// engine; the layout state takes sendOSC from them. Its context must outlive the
    /// editor, or be cleared first.
    Editor(OrnuAuBase* effect, const ScriptLibrary& scripts);
    /// Closes an open editor, then the Lua state.
    ~Editor() override;

    /// Effect construction, right after the view's: with useScript, creates the layout state
    /// and runs gui.lua (LuaInit), and takes the window size from the script's
    /// getWindowSize; otherwise from the arguments. Either is limited to 1..kMaxWidth x
    /// 1..kMaxHeight.
    void PostConstructor(bool useScript, int width, int height);

    /// Closes as ManagerEditor does, then releases the script's luaButton functions; the
    /// userdata of the manager that went raise an error from now on.
    void close() override;

    // ---- what the derived view supplies ---------------------------------------------------
    /// While the editor opens: a new manager with the interface built, normally through
    /// LuaGetFonts and LuaCreateUI; none keeps the editor closed.
    virtual std::unique_ptr<Manager> CreateUI(float width, float height) = 0;
    /// The controls of the layout API, each made on the manager being built and owned by it.
    /// argumentCount is the number of Lua arguments of the call, so that a view may read
    /// further optional ones from the stack. None makes the API function raise an error.
    virtual UIElement* CreateKnob(lua_State* L, int parameterID, const char* label, float x,
                                  float y, float size) = 0;
    virtual UIElement* CreateSlider(lua_State* L, int argumentCount, int parameterID, float x,
                                    float y, float width, float height,
                                    Slider::Orientation orientation) = 0;
    virtual UIElement* CreateButton(lua_State* L, int argumentCount, const char* label,
                                    ButtonCallback callback, void* callbackData, float x,
                                    float y, float width, float height, int helpID) = 0;
    virtual UIElement* CreateLuaButton(lua_State* L, int argumentCount, const char* label,
                                       ButtonCallback callback, void* callbackData, float x,
                                       float y, float width, float height, int helpID,
                                       StatefulButton::Type type) = 0;
    virtual UIElement* CreateDropDown(lua_State* L, int parameterID, float x, float y,
                                      float width, float height) = 0;
    /// During LuaInit, inside the state's protected set-up (GetLuaState() answers the state):
    /// a view may append metatable names whose userdata count as elements, and make those
    /// metatables. Their userdata must hold a UIElement (PushObject).
    virtual void AddUIElementTags() {}

    // ---- for the view and the API -----------------------------------------------------------
    /// The layout state; null before PostConstructor and when scripting is off.
    lua_State* GetLuaState() const { return m_lua; }
    /// The skin's bundle, or none (the plug-in's resources are used).
    const std::shared_ptr<const Bundle>& GetSkinBundle() const { return m_skinBundle; }
    /// Inside a script function: the editor of the state.
    static Editor* FromState(lua_State* L);
    /// Inside a script function: the manager being built by createUI; raises "no layout in
    /// progress" at any other time.
    static Manager& LayoutManager(lua_State* L);
    /// Inside a script function: the manager being built or the open one; raises "the editor
    /// is not open" without either.
    static Manager& LiveManager(lua_State* L);
    /// Pushes a new userdata for object with the named metatable, valid while the manager
    /// being built lives.
    static void PushObject(lua_State* L, void* object, const char* metatable);
    /// The object of the userdata argument with the named metatable (Lua's type error
    /// otherwise); raises "%s used after the editor closed" for one whose manager has gone.
    static void* CheckObject(lua_State* L, int arg, const char* metatable);
    /// An element argument: "element expected" for a value that is no userdata, Lua's type
    /// error naming "element" for a userdata of none of the element tags.
    static UIElement* CheckElement(lua_State* L, int arg);
    /// A parameter argument: a number is the index (raises "parameter out of range: %d"
    /// outside the effect's), a text a name (raises "parameter not found: '%s'").
    static int CheckParameter(lua_State* L, int arg);
    /// A font list hook of the script (getFont …): the font it names, or none.
    std::unique_ptr<Font> LuaGetFont(const char* hook);
    /// Inside a script function: the font list of the function on top of the stack, which is
    /// popped; none when the call fails (printed) or answers no table.
    static std::unique_ptr<Font> FontFromFunction(lua_State* L);
    /// The metatable names whose userdata count as elements.
    std::vector<std::string>& ElementTags() { return m_elementTags; }

protected:
    /// In CreateUI: the manager's fonts from the script's getTextFieldFont, getLabelFont and
    /// getFont, asked in that order.
    void LuaGetFonts(Manager& manager);
    /// In CreateUI: the script's window size for the manager, then its createUI with the
    /// view's button table, which only that call can use.
    void LuaCreateUI(Manager& manager, const ButtonTable& buttons);
    /// The callback of buttons made by luaButton: calls the script function whose reference
    /// is the callback data.
    static void LuaButtonProc(Button* button, void* callbackData);

private:
    std::unique_ptr<Manager> CreateManager() final;
    void LuaInit();
    /// Loads gui.lua and runs it.
    void RunLayoutScript();
    /// The script's getWindowSize: width and height, 0 x 0 (and false) when it fails.
    bool LuaGetWindowSize(int& width, int& height);
    /// Limits a size to the window's and says so when it had to.
    static void LimitWindowSize(int& width, int& height);
    /// A protected call of the function below nargs arguments, within the watchdog's time;
    /// a failure is printed as "@@@ " and the message. Answers whether it succeeded.
    static bool Call(lua_State* L, int nargs, int nresults);
    /// Calls the global hook without arguments; false when it is no function or fails.
    bool CallHook(const char* hook, int nresults);
    static int SetUpState(lua_State* L);
    /// The object of a userdata the API made; raises "%s used after the editor closed",
    /// naming kind, once its manager has gone.
    static void* ValidObject(lua_State* L, void* userdata, const char* kind);
    void ReleaseScriptReferences();

    // ---- the layout API (EditorScriptFunctions.cpp), in registration order ------------------
    static int lua_setGroupActiveColour(lua_State* L);
    static int lua_setGroupInactiveColour(lua_State* L);
    static int lua_group(lua_State* L);
    static int lua_knob(lua_State* L);
    static int lua_button(lua_State* L);
    static int lua_slider(lua_State* L);
    static int lua_luaButton(lua_State* L);
    static int lua_texture(lua_State* L);
    static int lua_font(lua_State* L);
    static int lua_dropDown(lua_State* L);
    static int lua_add(lua_State* L);
    static int lua_setBackgroundColour(lua_State* L);
    static int lua_setBannerColour(lua_State* L);
    static int lua_setBannerTextColour(lua_State* L);
    static int lua_setBannerPosition(lua_State* L);
    static int lua_redrawLabels(lua_State* L);
    static int lua_setParameter(lua_State* L);
    static int lua_getParameter(lua_State* L);
    static int lua_getParameterID(lua_State* L);
    // Methods of "Wzgui.Group" and "Wzgui.Element" userdata.
    static int lua_groupAdd(lua_State* L);
    static int lua_groupSetPosition(lua_State* L);
    static int lua_groupWidth(lua_State* L);
    static int lua_groupHeight(lua_State* L);
    static int lua_groupBounds(lua_State* L);
    static int lua_groupSetVisible(lua_State* L);
    static int lua_groupIsVisible(lua_State* L);
    static int lua_elementSetVisible(lua_State* L);
    static int lua_elementIsVisible(lua_State* L);
    static int lua_elementSetState(lua_State* L);
    static int lua_elementGetState(lua_State* L);
    /// Registers the globals, the metatables and their methods (LuaInit's steps 2 and 3).
    static void RegisterLayoutAPI(lua_State* L, ScriptLibrary& scripts);
    /// The parameter named by the text argument; raises "parameter not found: '%s'".
    static int FindParameter(lua_State* L, int arg);

    std::string m_skinName;
    std::shared_ptr<const Bundle> m_skinBundle;
    ScriptLibrary m_scripts;  // the layout state's closures point at it
    lua_State* m_lua = nullptr;
    std::unique_ptr<ParameterNames> m_paramLookup;  // while the state lives
    std::vector<std::string> m_elementTags;
    Manager* m_layout = nullptr;  // the manager createUI is building, during the call
    // Userdata carry the generation they were made in; each new manager begins a new one, and
    // between managers none is valid.
    uint32_t m_generation = 0;
    std::vector<int> m_buttonReferences;  // luaButton's functions, released at close
};

}  // namespace Wz
