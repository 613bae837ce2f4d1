/*
 * Builds the effect's interface by running its Lua layout script and supplies the controls that
 * the script asks for. CreateUI makes the manager, loads the fonts, registers this view's own
 * script functions and then runs the script, whose calls come back through the Create overrides
 * and the static functions below. These share the manager under construction, reached through the
 * Lua state, and pass objects to the script as tagged userdata. Order matters in the script too: a
 * renderer must sit in its global before the first knob or slider is made. Opening, idling and
 * closing are passed on to the preferences dialog as well.
 */
#include "editor/OrnuSoravelView.h"

#include <cstring>

#include <lua.hpp>

#include "adaptor/DataToGui.h"
#include "adaptor/OrnuAuBase.h"
#include "editor/DelayTimeDisplay.h"
#include "editor/ScriptArguments.h"
#include "gui/Font.h"
#include "gui/KpDropDown.h"
#include "gui/Kpmanager.h"
#include "gui/LabelledTextField.h"
#include "gui/PlimButton.h"
#include "gui/PlimKnob.h"
#include "gui/TexturedKnobRenderer.h"
#include "gui/TexturedMeters.h"
#include "gui/TexturedSlider.h"
#include "gui/TexturedSliderRenderer.h"

using Wz::CheckFloat;
using Wz::CheckText;
using Wz::Editor;
using Wz::RegisterGlobals;

namespace {

// The status line's text while the pointer is over the Prefs button.
const char* const kHelpStrings[] = {
    "Prefs: eye candy, constant redraw, floating tooltips and the OSC base port",
    nullptr,
};

// The renderers the script keeps in these globals draw the knobs and thumbs it makes.
constexpr const char* kKnobRendererGlobal = "theKnobRenderer";
constexpr const char* kSliderRendererGlobal = "theSliderRenderer";
// The only meter the effect publishes: its two envelope levels.
constexpr const char* kEnvelopeMeter = "envelope";
// Limits the index into the envelope array of DataToGui, so it must not grow beyond that array's
// length.
constexpr int kEnvelopeMeters = 2;

Wz::Texture* CheckTexture(lua_State* L, int arg) {
    return static_cast<Wz::Texture*>(Editor::CheckObject(L, arg, Editor::kTextureTag));
}

/// The object a renderer global of the script holds; Lua's type error naming the metatable
/// when it holds none.
void* RendererGlobal(lua_State* L, const char* global, const char* metatable) {
    // An unset global arrives as nil and fails the check, so a knob made before theKnobRenderer is
    // assigned ends the script with an error. The pop restores the stack for callers that address
    // arguments by number; the object stays referenced by the global.
    lua_getglobal(L, global);
    void* renderer = Editor::CheckObject(L, lua_gettop(L), metatable);
    lua_pop(L, 1);
    return renderer;
}

/// The manager the script builds: always this view's lit background manager.
Kpmanager& LayoutKpmanager(lua_State* L) {
    // The cast holds because CreateUI makes a Kpmanager and nothing else; a different manager
    // there would need a change here.
    return static_cast<Kpmanager&>(Editor::LayoutManager(L));
}

/// Adds an effect to the manager being built and hands it to the script.
int PushRenderEffect(lua_State* L, Wz::Effect* effect, const char* metatable) {
    // Callers ask for the layout manager before they make the effect, so this second request does
    // not fail with a new effect in hand.
    Editor::LayoutManager(L).AddEffect(effect);
    Editor::PushObject(L, effect, metatable);
    return 1;
}

}  // namespace

// The dialog takes only a reference to the view, which is still under construction here. The key
// "Prefs" is the name a script must pass to button() to get the entry's callback and help id.
OrnuSoravelView::OrnuSoravelView(OrnuAuBase* effect, const Wz::ScriptLibrary& scripts)
    : Editor(effect, scripts),
      m_dialog(*this),
      m_buttons{{"Prefs", {&PrefsPressed, kPrefsHelpID}}} {}

// Closing has to happen here, while the dialog member and this class's override still exist; from
// the base destructor a virtual call would no longer reach them. It also runs after an earlier
// close, so both steps must bear being repeated.
OrnuSoravelView::~OrnuSoravelView() { close(); }

bool OrnuSoravelView::open(void* window) {
    if (!Editor::open(window)) return false;
    // Only after the base has opened: from now on the dialog may leave work for idle, and a failed
    // open must not allow that.
    m_dialog.EditorOpened();
    return true;
}

void OrnuSoravelView::close() {
    // The dialog is told first, so that work it has left is dropped and none is added while the
    // base closes. This does not close the dialog's own window.
    m_dialog.EditorClosed();
    Editor::close();
}

void OrnuSoravelView::idle() {
    Editor::idle();
    // Changes made in the dialog that need the manager are carried out here, on the interface
    // thread.
    m_dialog.EditorIdle();
}

void OrnuSoravelView::PrefsPressed(Wz::Button*, void* editor) {
    // The pointer was stored as an Editor, so it is cast back to Editor first; going straight to
    // the view could give a wrong address if the base lay at an offset. A dialog that fails to
    // open prints its own reason, so the result is dropped.
    static_cast<OrnuSoravelView*>(static_cast<Editor*>(editor))->m_dialog.OpenOrRaise();
}

// The requested width and height are not used.
std::unique_ptr<Wz::Manager> OrnuSoravelView::CreateUI(float, float) {
    auto manager = std::make_unique<Kpmanager>(this, int(GetEffect()->getNumParams()));
    manager->SetHelpStrings(kHelpStrings);
    manager->SetRenderPass2(true);
    LuaGetFonts(*manager);
    // Must come before the script runs, since the script calls these functions by name. Without a
    // Lua state there is nothing to register them in.
    if (lua_State* L = GetLuaState()) RegisterViewAPI(L);
    // Hands over the button table, in which button() looks up the names the script uses.
    LuaCreateUI(*manager, m_buttons);
    return manager;
}

// ---- the layout API's controls --------------------------------------------------------------

Wz::UIElement* OrnuSoravelView::CreateKnob(lua_State* L, int parameterID, const char* label,
                                           float x, float y, float size) {
    // The global is read anew for each knob, so a script can assign another renderer between two
    // knobs and the earlier ones keep theirs.
    auto* renderer = static_cast<Wz::TexturedKnobRenderer*>(
        RendererGlobal(L, kKnobRendererGlobal, kKnobRendererTag));
    return new Wz::PlimKnob(&LayoutManager(L), renderer, parameterID, label, x, y, size);
}

Wz::UIElement* OrnuSoravelView::CreateSlider(lua_State* L, int, int parameterID, float x, float y,
                                             float width, float height,
                                             Wz::Slider::Orientation orientation) {
    // The thumb's image rectangle follows the six arguments of every slider.
    const float textureX = CheckFloat(L, 7), textureY = CheckFloat(L, 8);
    // Numbers and renderer are checked before the slider is made, so the error for a missing tenth
    // argument leaves no half-built control. The fixed positions hold because the shared slider
    // code leaves nothing extra below them on the stack.
    const float halfWidth = CheckFloat(L, 9), halfHeight = CheckFloat(L, 10);
    auto* renderer = static_cast<Wz::TexturedSliderRenderer*>(
        RendererGlobal(L, kSliderRendererGlobal, kSliderRendererTag));
    return new Wz::TexturedSlider(&LayoutManager(L), renderer, textureX, textureY, halfWidth,
                                  halfHeight, parameterID, x, y, width, height, orientation);
}

Wz::UIElement* OrnuSoravelView::CreateButton(lua_State* L, int, const char* label,
                                             ButtonCallback callback, void* callbackData, float x,
                                             float y, float width, float height, int helpID) {
    return new Wz::PlimButton(&LayoutManager(L), label, callback, callbackData, x, y, width, height,
                              helpID);
}

Wz::UIElement* OrnuSoravelView::CreateLuaButton(lua_State* L, int, const char* label,
                                                ButtonCallback callback, void* callbackData,
                                                float x, float y, float width, float height,
                                                int helpID, Wz::StatefulButton::Type type) {
    // Here the callback data is not an object but the registry reference of the script's function;
    // it is passed through untouched.
    return new Wz::StatefulButton(&LayoutManager(L), label, callback, callbackData, x, y, width,
                                  height, helpID, type);
}

Wz::UIElement* OrnuSoravelView::CreateDropDown(lua_State* L, int parameterID, float x, float y,
                                               float width, float height) {
    return new KpDropDown(&LayoutManager(L), parameterID, x, y, width, height);
}

// ---- the view's script functions ------------------------------------------------------------

void OrnuSoravelView::RegisterViewAPI(lua_State* L) {
    static const luaL_Reg kGlobals[] = {
        {"levelMeters", &lua_levelMeters},
        {"textField", &lua_textField},
        {"setBackgroundTexture", &lua_setBackgroundTexture},
        {"knobRenderer", &lua_knobRenderer},
        {"sliderRenderer", &lua_sliderRenderer},
        {"delayTimeDisplay", &lua_delayTimeDisplay},
    };
    RegisterGlobals(L, kGlobals);
    // luaL_register reads up to the null entry, so it must stay last when methods are added.
    static const luaL_Reg kMeterMethods[] = {{"add", &lua_levelMetersAdd}, {nullptr, nullptr}};
    luaL_newmetatable(L, kLevelMetersTag);
    lua_pushvalue(L, -1);
    // With the metatable as its own __index, meters:add(...) finds the method.
    lua_setfield(L, -2, "__index");
    luaL_register(L, nullptr, kMeterMethods);
    // The renderers get metatables without methods: a script can only store them, and the tag lets
    // RendererGlobal refuse a slider renderer where a knob's is expected.
    luaL_newmetatable(L, kKnobRendererTag);
    luaL_newmetatable(L, kSliderRendererTag);
    lua_pop(L, 3);
}

int OrnuSoravelView::lua_levelMeters(lua_State* L) {
    Wz::Manager& manager = LayoutManager(L);
    auto* meters = new Wz::TexturedMeters(&manager, CheckTexture(L, 1), CheckFloat(L, 2),
                                          CheckFloat(L, 3), CheckFloat(L, 4), CheckFloat(L, 5));
    // The meters join the manager as an effect, not as an element, so the script does not pass
    // them to add().
    return PushRenderEffect(L, meters, kLevelMetersTag);
}

int OrnuSoravelView::lua_levelMetersAdd(lua_State* L) {
    // The meters read their levels from the first frame on: only while they are built.
    Wz::Manager& manager = LayoutManager(L);
    auto* meters = static_cast<Wz::TexturedMeters*>(CheckObject(L, 1, kLevelMetersTag));
    const char* name = CheckText(L, 2);
    // The fraction is cut off, so 1.9 selects 1. Indexes start at 0, unlike Lua's own: 0 and 1
    // pass, 2 is refused before it can reach the array.
    const int index = int(luaL_checknumber(L, 3));
    if (index < 0 || index >= kEnvelopeMeters)
        return luaL_error(L, "level meter index out of range: %d", index);
    if (std::strcmp(name, kEnvelopeMeter) != 0)
        return luaL_error(L, "unknown level meter: %s", name);
    meters->Add(CheckFloat(L, 4), CheckFloat(L, 5), manager.GetDataToGui()->envelope[index]);
    return 0;
}

int OrnuSoravelView::lua_textField(lua_State* L) {
    Wz::Manager& manager = LayoutManager(L);
    CheckText(L, 1);
    // Turns the text checked above into the index that the field is bound to.
    const int parameter = CheckParameter(L, 1);
    const char* label = CheckText(L, 2);
    const float x = CheckFloat(L, 3), y = CheckFloat(L, 4);
    const float width = CheckFloat(L, 5), height = CheckFloat(L, 6);
    const char* location = CheckText(L, 7);
    // The eighth argument may be left out, which gives an empty format. An explicit nil still
    // counts as an argument and goes through the check.
    const char* format = lua_gettop(L) >= 8 ? CheckText(L, 8) : "";
    // Only a first letter 'l' puts the label to the left; any other text puts it below, without an
    // error.
    auto* field = new Wz::LabelledTextField(
        &manager, label, parameter, x, y, width, height,
        location[0] == 'l' ? Wz::LabelledTextField::Left : Wz::LabelledTextField::Below, format);
    // Tagged as an element, so the shared add, setVisible and isVisible work on it as on a knob.
    PushObject(L, field, kElementTag);
    return 1;
}

int OrnuSoravelView::lua_setBackgroundTexture(lua_State* L) {
    LayoutKpmanager(L).SetBackgroundTexture(CheckTexture(L, 1), CheckTexture(L, 2));
    return 0;
}

int OrnuSoravelView::lua_knobRenderer(lua_State* L) {
    Wz::Manager& manager = LayoutManager(L);
    auto* renderer =
        new Wz::TexturedKnobRenderer(&manager, CheckTexture(L, 1), CheckTexture(L, 2),
                                     CheckFloat(L, 3), CheckFloat(L, 4), CheckFloat(L, 5));
    // Returning the renderer does not put it to use: the script must store it in theKnobRenderer,
    // where CreateKnob looks.
    return PushRenderEffect(L, renderer, kKnobRendererTag);
}

int OrnuSoravelView::lua_sliderRenderer(lua_State* L) {
    Wz::Manager& manager = LayoutManager(L);
    auto* renderer =
        new Wz::TexturedSliderRenderer(&manager, CheckTexture(L, 1), CheckTexture(L, 2));
    return PushRenderEffect(L, renderer, kSliderRendererTag);
}

int OrnuSoravelView::lua_delayTimeDisplay(lua_State* L) {
    Wz::Manager& manager = LayoutManager(L);
    const auto* font = static_cast<const Wz::Font*>(CheckObject(L, 1, kFontTag));
    // A font that is not loaded is passed on as null, so the display has to cope without one.
    auto* display = new Wz::DelayTimeDisplay(&manager, font && font->IsLoaded() ? font : nullptr,
                                             CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4),
                                             CheckFloat(L, 5), manager.GetDataToGui());
    PushObject(L, display, kElementTag);
    return 1;
}
