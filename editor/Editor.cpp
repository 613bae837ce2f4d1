/*
 * Runs a Lua layout script for the plug-in's editor: PostConstructor creates the state, loads
 * gui.lua and asks it for the window size, and each opening calls the script's hooks to build the
 * controls on a new manager. One state serves every opening, so the script can keep objects from
 * an earlier one; a generation number in their userdata tells stale from live. The host side calls
 * hooks through Call, which prints a failure and returns, while API functions raise Lua errors
 * that end at the protected call around the script.
 */
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <lua.hpp>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/Preferences.h"
#include "editor/ScriptWatchdog.h"
#include "gui/Button.h"
#include "gui/Font.h"
#include "gui/Manager.h"
#include "midi/BuildGlobals.h"
#include "midi/LuaMIDIHelper.h"
#include "platform/Bundle.h"
#include "platform/FileLoader.h"
#include "platform/ReportOnce.h"
#include "platform/ResourceFolders.h"

namespace Wz {

const char Editor::kViewRefcon[] = "Wzgui::kViewRefcon";
const char Editor::kParamLookup[] = "Wzgui::kParamLookup";
const char Editor::kButtonLookup[] = "Wzgui::kButtonLookup";

namespace {

// The text belongs to the value on top of the stack, so it must be used before that value is
// popped.
const char* ErrorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : "(error object is not a string)";
}

// What a userdata of the API holds: the object, and the generation of the manager that owns
// it.
struct ObjectBox {
    // A plain pointer without ownership: the object can be gone while the script still holds the
    // userdata.
    void* object;
    uint32_t generation;
};

// A null value stores nil, which removes the entry; GetRegistry then answers null for it, as for a
// key that was never set.
void SetRegistry(lua_State* L, const char* key, void* value) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    if (value)
        lua_pushlightuserdata(L, value);
    else
        lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void* GetRegistry(lua_State* L, const char* key) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    void* value = lua_touserdata(L, -1);
    lua_pop(L, 1);
    return value;
}

// A global without metamethods: the host side reads globals outside any protected call,
// where a metamethod's error would end the process.
void PushGlobal(lua_State* L, const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

}  // namespace

Editor::Editor(OrnuAuBase* effect, const ScriptLibrary& scripts)
    : ManagerEditor(effect), m_scripts(scripts), m_elementTags{kElementTag} {
    GetPrefString(kPrefSkin, m_skinName);
    if (!m_skinName.empty()) m_skinBundle = LocateSkinBundle(m_skinName);
    effect->setEditor(this);
}

// close() comes first because releasing the button references needs the state; the name map goes
// last because it has to last as long as the state does.
Editor::~Editor() {
    close();
    if (m_lua) lua_close(m_lua);
    m_lua = nullptr;
    m_paramLookup.reset();
}

void Editor::PostConstructor(bool useScript, int width, int height) {
    if (useScript) {
        LuaInit();
        if (m_lua) {
            // A failing getWindowSize yields 0 x 0, which is then limited to 1 x 1; the size
            // passed in is kept only when there is no state.
            LuaGetWindowSize(width, height);
            LimitWindowSize(width, height);
        }
    }
    SetEditorSize(std::clamp(width, 1, kMaxWidth), std::clamp(height, 1, kMaxHeight));
}

// Each side is limited by itself: 2000 x 300 becomes 1024 x 300, with one message giving both
// sizes.
void Editor::LimitWindowSize(int& width, int& height) {
    const int w = std::clamp(width, 1, kMaxWidth);
    const int h = std::clamp(height, 1, kMaxHeight);
    if (w != width || h != height)
        LuaMIDIHelper::LuaError(nullptr,
                                "window size %d x %d is outside 1..%d x 1..%d; the editor is "
                                "%d x %d\n",
                                width, height, kMaxWidth, kMaxHeight, w, h);
    width = w;
    height = h;
}

// ---- the layout state -------------------------------------------------------------------------

void Editor::LuaInit() {
    if (m_lua) return;
    lua_State* L = luaL_newstate();
    if (!L) {
        // The Lua library reports itself why it is missing; the editor says what that costs.
        static ReportOnce report;
        report.Report("no Lua", "Soravel: the editor opens without its scripted controls: "
                                "the Lua library could not be loaded");
        return;
    }
    // The name map and m_lua are set before the protected call because SetUpState stores the map
    // and a view's AddUIElementTags may ask for GetLuaState().
    m_paramLookup = std::make_unique<ParameterNames>(GetEffect()->ParamInfos());
    m_lua = L;
    // Protected: outside a protected call an error (even running out of memory) would end
    // the host process.
    if (lua_cpcall(L, &Editor::SetUpState, this) != 0) {
        LuaMIDIHelper::LuaError(L, "failed to set up the layout state: %s\n", ErrorText(L));
        lua_close(L);
        m_lua = nullptr;
        m_paramLookup.reset();
        return;
    }
    RunLayoutScript();
}

int Editor::SetUpState(lua_State* L) {
    auto* self = static_cast<Editor*>(lua_touserdata(L, 1));
    luaL_openlibs(L);
    RegisterLayoutAPI(L, self->m_scripts);
    // Starts again from the built-in tag, so that a set-up repeated after a failure does not
    // append the view's tags twice.
    self->m_elementTags.assign(1, kElementTag);
    self->AddUIElementTags();
    SetRegistry(L, kViewRefcon, self);
    self->m_paramLookup->Store(L, kParamLookup);
    DefineBuildGlobals(L);
    return 0;
}

void Editor::RunLayoutScript() {
    lua_State* L = m_lua;
    FileLoader file("gui.lua", m_skinBundle.get());
    if (!file.m_data) {
        LuaMIDIHelper::LuaError(L, "failed to run buffer: gui.lua cannot be read from %s\n",
                                m_skinBundle ? m_skinBundle->Path().c_str()
                                             : "the plug-in's resources");
        return;
    }
    // A chunk that fails to load is not run; either failure leaves one error object to pop. The
    // state stays open, and hooks the script did not get to define are skipped by CallHook.
    if (luaL_loadbuffer(L, file.m_data, file.m_size, "gui.lua") != 0 ||
        ScriptWatchdog::ProtectedCall(L, 0, 0) != 0) {
        LuaMIDIHelper::LuaError(L, "failed to run buffer: %s\n", ErrorText(L));
        lua_pop(L, 1);
    }
}

// On success nresults values are left for the caller to pop; on failure the function, its
// arguments and the error are all gone from the stack.
bool Editor::Call(lua_State* L, int nargs, int nresults) {
    if (ScriptWatchdog::ProtectedCall(L, nargs, nresults) == 0) return true;
    LuaMIDIHelper::LuaError(L, "%s\n", ErrorText(L));
    lua_pop(L, 1);
    return false;
}

bool Editor::CallHook(const char* hook, int nresults) {
    PushGlobal(m_lua, hook);
    // A hook is optional: a missing one gives false without a message, unlike one that fails.
    if (!lua_isfunction(m_lua, -1)) {
        lua_pop(m_lua, 1);
        return false;
    }
    return Call(m_lua, 0, nresults);
}

bool Editor::LuaGetWindowSize(int& width, int& height) {
    width = 0;
    height = 0;
    if (!m_lua || !CallHook("getWindowSize", 2)) return false;
    // Truncated toward zero as an integer conversion would, without its overflow.
    auto toInt = [](double value) {
        // 880.9 becomes 880, 1e12 becomes INT32_MAX, and NaN or an infinity becomes 0;
        // LimitWindowSize then brings the result into range.
        if (!std::isfinite(value)) return 0;
        return int(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
    };
    width = toInt(lua_tonumber(m_lua, -2));
    height = toInt(lua_tonumber(m_lua, -1));
    lua_pop(m_lua, 2);
    return true;
}

// ---- fonts ------------------------------------------------------------------------------------

std::unique_ptr<Font> Editor::FontFromFunction(lua_State* L) {
    // Call consumes the function whether or not it succeeds, so callers have nothing left to pop.
    if (!Call(L, 0, 1)) return nullptr;
    std::vector<Font::FontSpec> specs;
    if (lua_istable(L, -1)) {
        // Raw reads: a metamethod's error here would be outside any protected call.
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            // The list ends at the first entry that is not a table, so entries after a gap are
            // ignored.
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            Font::FontSpec spec;
            lua_pushstring(L, "name");
            lua_rawget(L, -2);
            if (lua_type(L, -1) == LUA_TSTRING) spec.name = lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_pushstring(L, "size");
            lua_rawget(L, -2);
            const double size = lua_tonumber(L, -1);
            // Clamped before the conversion, since a double outside int's range has no defined
            // result: 12.7 gives 12, 1e9 gives 10000.
            spec.size = std::isfinite(size) ? int(std::clamp(size, -1.0, 10000.0)) : 0;
            // Pops the size and the entry's table, so that the list is on top again for the next
            // index.
            lua_pop(L, 2);
            specs.push_back(std::move(spec));
        }
    }
    lua_pop(L, 1);
    if (specs.empty()) return nullptr;
    return Font::Create(specs);
}

std::unique_ptr<Font> Editor::LuaGetFont(const char* hook) {
    if (!m_lua) return nullptr;
    PushGlobal(m_lua, hook);
    if (!lua_isfunction(m_lua, -1)) {
        lua_pop(m_lua, 1);
        return nullptr;
    }
    return FontFromFunction(m_lua);
}

void Editor::LuaGetFonts(Manager& manager) {
    // Separate statements fix the order in which the hooks run; as arguments of SetFonts their
    // order would be unspecified.
    std::unique_ptr<Font> textField = LuaGetFont("getTextFieldFont");
    std::unique_ptr<Font> label = LuaGetFont("getLabelFont");
    std::unique_ptr<Font> main = LuaGetFont("getFont");
    manager.SetFonts(std::move(main), std::move(label), std::move(textField));
}

// ---- opening and closing ----------------------------------------------------------------------

std::unique_ptr<Manager> Editor::CreateManager() {
    ++m_generation;  // userdata made for an earlier manager are stale from now on
    return CreateUI(0, 0);
}

void Editor::LuaCreateUI(Manager& manager, const ButtonTable& buttons) {
    if (!m_lua) return;
    int width = 0;
    int height = 0;
    if (LuaGetWindowSize(width, height)) {
        LimitWindowSize(width, height);
        manager.SetWindowSize(width, height);
    }
    SetRegistry(m_lua, kButtonLookup, const_cast<ButtonTable*>(&buttons));
    m_layout = &manager;
    // The result is ignored: a failing createUI is printed and keeps the controls it had made.
    // Since the error is caught inside, the two resets below run in either case.
    CallHook("createUI", 0);
    m_layout = nullptr;
    SetRegistry(m_lua, kButtonLookup, nullptr);
}

// The base closes first because buttons carry reference numbers as callback data; a number
// released too early could be handed out again by Lua for another value.
void Editor::close() {
    ManagerEditor::close();
    ReleaseScriptReferences();
}

void Editor::ReleaseScriptReferences() {
    if (!m_lua) return;
    for (int reference : m_buttonReferences) luaL_unref(m_lua, LUA_REGISTRYINDEX, reference);
    m_buttonReferences.clear();
}

// The callback data is the registry reference itself cast to a pointer, not an address: reference
// 7 travels as the pointer value 7. The editor is found through the button's manager.
void Editor::LuaButtonProc(Button* button, void* callbackData) {
    Manager* manager = button->GetManager();
    auto* editor = manager ? dynamic_cast<Editor*>(manager->GetEditor()) : nullptr;
    if (!editor || !editor->m_lua) return;
    lua_rawgeti(editor->m_lua, LUA_REGISTRYINDEX, int(reinterpret_cast<intptr_t>(callbackData)));
    Call(editor->m_lua, 0, 0);
}

// ---- what the API functions share --------------------------------------------------------------

Editor* Editor::FromState(lua_State* L) { return static_cast<Editor*>(GetRegistry(L, kViewRefcon)); }

Manager& Editor::LayoutManager(lua_State* L) {
    Editor* editor = FromState(L);
    // luaL_error does not return, so the dereference below is reached only with a manager.
    if (!editor->m_layout) luaL_error(L, "no layout in progress");
    return *editor->m_layout;
}

Manager& Editor::LiveManager(lua_State* L) {
    Editor* editor = FromState(L);
    // m_layout is asked first because createUI runs before CreateManager has handed the new
    // manager back.
    Manager* manager = editor->m_layout ? editor->m_layout : editor->GetManager();
    if (!manager) luaL_error(L, "the editor is not open");
    return *manager;
}

void Editor::PushObject(lua_State* L, void* object, const char* metatable) {
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    box->object = object;
    box->generation = FromState(L)->m_generation;
    luaL_getmetatable(L, metatable);
    lua_setmetatable(L, -2);
}

// The userdata must already be known to hold an ObjectBox, so callers check its metatable first.
void* Editor::ValidObject(lua_State* L, void* userdata, const char* kind) {
    const auto* box = static_cast<const ObjectBox*>(userdata);
    const Editor* editor = FromState(L);
    // Both tests are needed. A box made in generation 3 still matches after the editor closes, and
    // only the lack of a manager rejects it; once the editor reopens as generation 4, the number
    // does.
    if (box->generation != editor->m_generation || !(editor->m_layout || editor->GetManager()))
        luaL_error(L, "%s used after the editor closed", kind);
    return box->object;
}

void* Editor::CheckObject(lua_State* L, int arg, const char* metatable) {
    return ValidObject(L, luaL_checkudata(L, arg, metatable), metatable);
}

UIElement* Editor::CheckElement(lua_State* L, int arg) {
    if (!lua_isuserdata(L, arg)) luaL_argerror(L, arg, "element expected");
    bool tagged = false;
    if (lua_getmetatable(L, arg)) {
        for (const std::string& tag : FromState(L)->m_elementTags) {
            luaL_getmetatable(L, tag.c_str());
            // Compares the tag's metatable with the argument's just below it; a tag that was never
            // registered pushes nil, which matches no metatable.
            tagged = lua_rawequal(L, -1, -2);
            lua_pop(L, 1);
            if (tagged) break;
        }
        lua_pop(L, 1);
    }
    if (!tagged) luaL_typerror(L, arg, "element");
    // The cast from void* adjusts nothing, so an element must be converted to UIElement* before it
    // is given to PushObject.
    return static_cast<UIElement*>(ValidObject(L, lua_touserdata(L, arg), "element"));
}

int Editor::FindParameter(lua_State* L, int arg) {
    return ParameterNames::Find(L, kParamLookup, luaL_checkstring(L, arg));
}

int Editor::CheckParameter(lua_State* L, int arg) {
    // Tests the type itself because lua_isnumber would also accept numeric text: "3" is looked up
    // as a name, while 3 is an index.
    if (lua_type(L, arg) != LUA_TNUMBER) return FindParameter(L, arg);
    const lua_Number index = lua_tonumber(L, arg);
    // Written as a negated range so that NaN, which fails every comparison, is rejected too; 3.7
    // passes and is truncated to 3.
    if (!(index >= 0 && index < kNumParams))
        return luaL_error(L, "parameter out of range: %s", lua_tostring(L, arg));
    return int(index);
}

}  // namespace Wz
