// The layout API that gui.lua sees: the globals, and the methods of group and element
// userdata. Layout calls work only while createUI builds a manager ("no layout in progress"
// otherwise); the run-time setters (visibility, setParameter, redrawLabels) while a manager
// lives; the class-wide colours at any time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <lua.hpp>

#include "adaptor/CAAUParameter.h"
#include "adaptor/OrnuAuBase.h"
#include "editor/Editor.h"
#include "editor/ScriptArguments.h"
#include "gui/Bounds.h"
#include "gui/Font.h"
#include "gui/Group.h"
#include "gui/Manager.h"
#include "gui/NamedGroup.h"
#include "gui/Texture.h"
#include "gui/UIElement.h"
#include "midi/LuaPrint.h"

namespace Wz {

namespace {

// Every group that group() makes gets this margin; the script has no argument for it.
constexpr float kGroupMargin = 10.0f;

// The first of the last count arguments (1 when there are fewer: the missing ones then
// raise Lua's "no value" errors).
int LastArguments(lua_State* L, int count) {
    // With five values on the stack and a count of four this gives 2, so a leading extra value,
    // such as the table of a colon call, is skipped. With two values and a count of four the sum
    // is -1, which becomes 1.
    const int first = lua_gettop(L) - count + 1;
    return first < 1 ? 1 : first;
}

// Reads four arguments in a row, starting at first. The braces fix the order of the reads from
// left to right, so the first bad component is the one the script hears about.
Vec4 CheckColour(lua_State* L, int first) {
    return Vec4{CheckFloat(L, first), CheckFloat(L, first + 1), CheckFloat(L, first + 2),
                CheckFloat(L, first + 3)};
}

// The cast rests on the tag alone: group() pushes its NamedGroup under kGroupTag, so anything else
// pushed under that tag would be read as the wrong type.
NamedGroup* CheckGroup(lua_State* L, int arg) {
    return static_cast<NamedGroup*>(Editor::CheckObject(L, arg, Editor::kGroupTag));
}

// Common end of the control functions. A null element becomes a Lua error that names the script
// function; luaL_error does not return, so the push below it runs only for a real control.
int PushElement(lua_State* L, UIElement* element, const char* function) {
    if (!element) return luaL_error(L, "%s: the view made no control", function);
    Editor::PushObject(L, element, Editor::kElementTag);
    return 1;
}

}  // namespace

// ---- globals ----------------------------------------------------------------------------------

int Editor::lua_setGroupActiveColour(lua_State* L) {
    // The colour is a static of NamedGroup, so it applies to the whole class, not to one editor,
    // and no manager is asked for.
    NamedGroup::ms_activeTargetColour = CheckColour(L, LastArguments(L, 4));
    return 0;
}

int Editor::lua_setGroupInactiveColour(lua_State* L) {
    NamedGroup::ms_inactiveTargetColour = CheckColour(L, LastArguments(L, 4));
    return 0;
}

int Editor::lua_group(lua_State* L) {
    Manager& manager = LayoutManager(L);
    // Checked before the group is made, so a missing title raises its error while there is nothing
    // yet to lose track of.
    const char* title = CheckText(L, LastArguments(L, 1));
    auto* group = new NamedGroup(&manager, title, kGroupMargin);
    // The group joins the root at once, so a script does not call add() on it, as it must for a
    // control. add() would refuse it anyway, since it asks for an element.
    manager.GetRoot()->AddChild(group);
    PushObject(L, group, kGroupTag);
    return 1;
}

int Editor::lua_knob(lua_State* L) {
    // Called for its error alone: outside createUI the function stops here, before it looks at an
    // argument.
    LayoutManager(L);
    const int first = LastArguments(L, 5);
    // Only the check matters and the text is dropped; FindParameter reads the same argument
    // itself.
    CheckText(L, first);
    const int parameter = FindParameter(L, first);
    const char* label = CheckText(L, first + 1);
    // The numbers are checked before CreateKnob is entered. C++ leaves the order between them
    // open, so with several bad ones it is not fixed which one is reported.
    UIElement* knob = FromState(L)->CreateKnob(L, parameter, label, CheckFloat(L, first + 2),
                                               CheckFloat(L, first + 3), CheckFloat(L, first + 4));
    return PushElement(L, knob, "knob");
}

int Editor::lua_button(lua_State* L) {
    // The registry keeps a pointer to the button table under the address of kButtonLookup, a key
    // no script string can clash with. An empty slot reads as null and is reported below. The pop
    // matters: lua_gettop further down must count the script's arguments only.
    const auto* buttons = [L] {
        lua_pushlightuserdata(L, const_cast<char*>(kButtonLookup));
        lua_rawget(L, LUA_REGISTRYINDEX);
        const void* table = lua_touserdata(L, -1);
        lua_pop(L, 1);
        return static_cast<const ButtonTable*>(table);
    }();
    if (!buttons) return luaL_error(L, "no button lookup table");
    LayoutManager(L);
    const char* name = CheckText(L, 1);
    const char* label = CheckText(L, 2);
    const auto entry = buttons->find(std::string_view(name));
    // The script can ask only for names that the view put in its table; callback and help id come
    // from the entry, not from the script.
    if (entry == buttons->end()) return luaL_error(L, "button not found: %s", name);
    Editor* editor = FromState(L);
    // The callback data is passed as an Editor pointer, so a callback must cast it back to Editor
    // first and only then to its own view class.
    UIElement* button = editor->CreateButton(
        L, lua_gettop(L), label, entry->second.callback, editor, CheckFloat(L, 3),
        CheckFloat(L, 4), CheckFloat(L, 5), CheckFloat(L, 6), entry->second.helpID);
    return PushElement(L, button, "button");
}

int Editor::lua_slider(lua_State* L) {
    LayoutManager(L);
    CheckText(L, 1);
    const int parameter = FindParameter(L, 1);
    const float x = CheckFloat(L, 2), y = CheckFloat(L, 3);
    const float width = CheckFloat(L, 4), height = CheckFloat(L, 5);
    const char* orientation = CheckText(L, 6);
    Slider::Orientation direction;
    // Only the first letter decides, so "h" and "horizontal" mean the same. An empty text starts
    // with its end mark, matches neither letter and is refused.
    if (orientation[0] == 'h')
        direction = Slider::Horizontal;
    else if (orientation[0] == 'v')
        direction = Slider::Vertical;
    else
        return luaL_error(L, "unknown slider orientation: %s", orientation);
    // The argument count goes along so that a view can take further arguments from the stack; the
    // six read here keep their places, and a view's own start at 7.
    UIElement* slider = FromState(L)->CreateSlider(L, lua_gettop(L), parameter, x, y, width,
                                                   height, direction);
    return PushElement(L, slider, "slider");
}

int Editor::lua_luaButton(lua_State* L) {
    Manager& manager = LayoutManager(L);
    // The first argument must already be a function: a global's name given as text is refused.
    if (!lua_isfunction(L, 1)) return luaL_error(L, "first argument to luaButton() is not a function");
    const char* label = CheckText(L, 2);
    const char* help = CheckText(L, 3);
    const char* type = CheckText(L, 4);
    const float x = CheckFloat(L, 5), y = CheckFloat(L, 6);
    const float width = CheckFloat(L, 7), height = CheckFloat(L, 8);
    Editor* editor = FromState(L);
    // The arguments are read before this line, so a bad one leaves neither a help string nor a
    // registry reference behind.
    const int helpID = manager.AddHelpString(help);
    lua_pushvalue(L, 1);
    // luaL_ref pops the copy pushed above and keeps the function from being collected, even when
    // the script holds no other reference to it. The editor notes the number in
    // m_buttonReferences.
    const int reference = luaL_ref(L, LUA_REGISTRYINDEX);
    editor->m_buttonReferences.push_back(reference);
    // The callback data is the reference number dressed as a pointer: reference 7 travels as
    // address 7 and must never be followed, only turned back into an integer. A type starting with
    // 't' gives a toggle; any other text, even an empty one, gives a momentary button without an
    // error.
    UIElement* button = editor->CreateLuaButton(
        L, lua_gettop(L), label, &LuaButtonProc, reinterpret_cast<void*>(intptr_t(reference)), x,
        y, width, height, helpID, type[0] == 't' ? StatefulButton::Toggle : StatefulButton::Momentary);
    return PushElement(L, button, "luaButton");
}

int Editor::lua_texture(lua_State* L) {
    Manager& manager = LayoutManager(L);
    const char* name = CheckText(L, 1);
    // Built from the name and the skin bundle of the editor that this Lua state belongs to.
    auto* texture = new Texture(&manager, name, FromState(L)->GetSkinBundle());
    PushObject(L, texture, kTextureTag);
    return 1;
}

int Editor::lua_font(lua_State* L) {
    Manager& manager = LayoutManager(L);
    if (!lua_isfunction(L, 1)) return luaL_argerror(L, 1, "font function expected");
    // FontFromFunction is given only the state, so the function is copied to the top of the stack
    // for it, whatever arguments follow it in the call.
    lua_pushvalue(L, 1);
    // The script is handed the pointer that AddFont returns, which need not be the one passed in.
    Font* font = manager.AddFont(FontFromFunction(L));
    PushObject(L, font, kFontTag);
    return 1;
}

int Editor::lua_dropDown(lua_State* L) {
    LayoutManager(L);
    CheckText(L, 1);
    const int parameter = FindParameter(L, 1);
    // Arguments are counted from the first here, unlike in knob(): a leading extra value would be
    // taken for the parameter.
    UIElement* dropDown = FromState(L)->CreateDropDown(L, parameter, CheckFloat(L, 2),
                                                       CheckFloat(L, 3), CheckFloat(L, 4),
                                                       CheckFloat(L, 5));
    return PushElement(L, dropDown, "dropDown");
}

int Editor::lua_add(lua_State* L) {
    Manager& manager = LayoutManager(L);
    // The control functions in this file only return what they make; the script puts it into the
    // tree with this function or with a group's add.
    manager.GetRoot()->AddChild(CheckElement(L, 1));
    return 0;
}

int Editor::lua_setBackgroundColour(lua_State* L) {
    Manager& manager = LayoutManager(L);
    // Three numbers, without the fourth component that the other colour functions take.
    const int first = LastArguments(L, 3);
    manager.SetBackgroundColour(CheckFloat(L, first), CheckFloat(L, first + 1),
                                CheckFloat(L, first + 2));
    return 0;
}

int Editor::lua_setBannerColour(lua_State* L) {
    LayoutManager(L).SetStatusColour(CheckColour(L, 1));
    return 0;
}

int Editor::lua_setBannerTextColour(lua_State* L) {
    // Another class-wide colour: it goes through Store rather than a plain assignment, and needs
    // no layout in progress.
    Manager::m_bannerTextColour.Store(CheckColour(L, 1));
    return 0;
}

int Editor::lua_setBannerPosition(lua_State* L) {
    Manager& manager = LayoutManager(L);
    manager.SetBannerY(CheckFloat(L, 1));
    // The second argument is optional and only a real false hides the banner. Left out, nil or 0,
    // it is no boolean, so the banner shows.
    manager.SetShowBanner(!lua_isboolean(L, 2) || lua_toboolean(L, 2));
    return 0;
}

int Editor::lua_redrawLabels(lua_State* L) {
    LiveManager(L).RequestRedrawLabels();
    return 0;
}

int Editor::lua_setParameter(lua_State* L) {
    const int index = CheckParameter(L, 1);
    const lua_Number value = luaL_checknumber(L, 2);
    // std::clamp lets NaN through, since every comparison with it is false, so it has to be
    // refused here. Infinities are refused too instead of landing on a limit.
    if (!std::isfinite(value)) return luaL_error(L, "setParameter: the value is not a finite number");
    Manager& manager = LiveManager(L);
    const CAAUParameter& parameter = manager.GetParam(index);
    const AudioUnitParameterInfo& info = parameter.ParamInfo();
    // A value outside the parameter's range is moved to the nearer limit without an error: in a
    // range of 0 to 1, 1.5 sets 1.
    const float limited = std::clamp(float(value), info.minValue, info.maxValue);
    // The two calls must stay paired around SetValue. The script's arguments are checked before
    // the first one, so a bad argument cannot leave the parameter marked as being edited.
    manager.SetEditingParam(index);
    parameter.SetValue(nullptr, nullptr, limited);
    manager.UnsetEditingParam(index);
    return 0;
}

int Editor::lua_getParameter(lua_State* L) {
    const int index = CheckParameter(L, 1);
    // Reads straight from the effect, in global scope and element 0, so unlike setParameter it
    // asks for no manager.
    lua_pushnumber(L, CAAUParameter(FromState(L)->GetEffect(), index, 0, 0).GetValue());
    return 1;
}

int Editor::lua_getParameterID(lua_State* L) {
    // This is the lookup that knob(), slider() and dropDown() use, so the number names the same
    // parameter they would bind.
    lua_pushinteger(L, FindParameter(L, 1));
    return 1;
}

// ---- group methods ------------------------------------------------------------------------------

int Editor::lua_groupAdd(lua_State* L) {
    NamedGroup* group = CheckGroup(L, 1);
    UIElement* element = CheckElement(L, 2);
    // Called for its error alone, and before AddChild, so a call outside createUI leaves the group
    // as it was.
    LayoutManager(L);
    group->AddChild(element);
    return 0;
}

int Editor::lua_groupSetPosition(lua_State* L) {
    // The group itself counts as one of the three, so group:setPosition(10, 20) has it at 1 and
    // the numbers at 2 and 3. The third coordinate is fixed at 0.
    const int first = LastArguments(L, 3);
    NamedGroup* group = CheckGroup(L, first);
    LayoutManager(L);
    group->SetPosition(Vec3{CheckFloat(L, first + 1), CheckFloat(L, first + 2), 0});
    return 0;
}

int Editor::lua_groupWidth(lua_State* L) {
    lua_pushnumber(L, CheckGroup(L, LastArguments(L, 1))->GetWidth());
    return 1;
}

int Editor::lua_groupHeight(lua_State* L) {
    lua_pushnumber(L, CheckGroup(L, LastArguments(L, 1))->GetHeight());
    return 1;
}

int Editor::lua_groupBounds(lua_State* L) {
    Bounds box;
    // The group widens a fresh box, which goes back as four results in the order left to right in
    // local x0, y0, x1, y1 = group:bounds().
    CheckGroup(L, 1)->ExtendBounds(box);
    lua_pushnumber(L, box.m_min.x);
    lua_pushnumber(L, box.m_min.y);
    lua_pushnumber(L, box.m_max.x);
    lua_pushnumber(L, box.m_max.y);
    return 4;
}

int Editor::lua_groupSetVisible(lua_State* L) {
    // Lua's own truth rule applies: nil or a missing argument hides the group, while 0 shows it.
    CheckGroup(L, 1)->SetVisible(lua_toboolean(L, 2));
    return 0;
}

int Editor::lua_groupIsVisible(lua_State* L) {
    lua_pushboolean(L, CheckGroup(L, 1)->IsVisible());
    return 1;
}

// ---- element methods ----------------------------------------------------------------------------

int Editor::lua_elementSetVisible(lua_State* L) {
    CheckElement(L, 1)->SetVisible(lua_toboolean(L, 2));
    return 0;
}

int Editor::lua_elementIsVisible(lua_State* L) {
    lua_pushboolean(L, CheckElement(L, 1)->IsVisible());
    return 1;
}

int Editor::lua_elementSetState(lua_State* L) {
    // Only a StatefulButton has a state. For other controls the cast gives null and the call does
    // nothing, without an error.
    if (auto* button = dynamic_cast<StatefulButton*>(CheckElement(L, 1)))
        button->SetState(lua_toboolean(L, 2));
    return 0;
}

int Editor::lua_elementGetState(lua_State* L) {
    auto* button = dynamic_cast<StatefulButton*>(CheckElement(L, 1));
    // Controls that have no state answer false, so a script cannot tell them from a button that is
    // off.
    lua_pushboolean(L, button && button->GetState());
    return 1;
}

// ---- registration -------------------------------------------------------------------------------

void Editor::RegisterLayoutAPI(lua_State* L, ScriptLibrary& scripts) {
    // Replaces the global print. If the standard libraries are opened in this state, that must
    // come first, or they would put their own print back.
    lua_pushcfunction(L, &LuaPrint);
    lua_setglobal(L, "print");

    // There is no closing null entry, unlike in the method tables below, so RegisterGlobals has to
    // be given the array itself and not a bare pointer.
    static const luaL_Reg kGlobals[] = {
        {"setGroupActiveColour", &lua_setGroupActiveColour},
        {"setGroupInactiveColour", &lua_setGroupInactiveColour},
        {"group", &lua_group},
        {"knob", &lua_knob},
        {"button", &lua_button},
        {"slider", &lua_slider},
        {"luaButton", &lua_luaButton},
        {"texture", &lua_texture},
        {"font", &lua_font},
        {"dropDown", &lua_dropDown},
        {"add", &lua_add},
        {"setBackgroundColour", &lua_setBackgroundColour},
        {"setBannerColour", &lua_setBannerColour},
        {"setBannerTextColour", &lua_setBannerTextColour},
        {"setBannerPosition", &lua_setBannerPosition},
        {"redrawLabels", &lua_redrawLabels},
        {"setParameter", &lua_setParameter},
        {"getParameter", &lua_getParameter},
        {"getParameterID", &lua_getParameterID},
    };
    RegisterGlobals(L, kGlobals);
    scripts.Register(L, "sendOSC");

    static const luaL_Reg kGroupMethods[] = {
        {"add", &lua_groupAdd},
        {"setPosition", &lua_groupSetPosition},
        {"width", &lua_groupWidth},
        {"height", &lua_groupHeight},
        {"bounds", &lua_groupBounds},
        {"setVisible", &lua_groupSetVisible},
        {"isVisible", &lua_groupIsVisible},
        {nullptr, nullptr},
    };
    static const luaL_Reg kElementMethods[] = {
        {"setVisible", &lua_elementSetVisible},
        {"isVisible", &lua_elementIsVisible},
        {"setState", &lua_elementSetState},
        {"getState", &lua_elementGetState},
        {nullptr, nullptr},
    };
    // Each pair holds pointers, the arrays having decayed, so both have one type and fit one list.
    for (const auto& [tag, methods] : {std::pair{kGroupTag, kGroupMethods},
                                       std::pair{kElementTag, kElementMethods}}) {
        luaL_newmetatable(L, tag);
        lua_pushvalue(L, -1);
        // The metatable is its own __index, so group:width() finds width in it. This call also
        // pops the copy pushed above.
        lua_setfield(L, -2, "__index");
        // With a null name luaL_register fills the table on top of the stack, here the metatable,
        // up to the null entry.
        luaL_register(L, nullptr, methods);
        lua_pop(L, 1);
    }
    // Textures and fonts have no methods; their metatables serve only as tags for CheckObject to
    // compare. Both are still on the stack, hence the pop of two.
    luaL_newmetatable(L, kTextureTag);
    luaL_newmetatable(L, kFontTag);
    lua_pop(L, 2);
}

}  // namespace Wz
