// The effect's own editor: the Lua GUI builder with the effect's controls behind the layout
// API (textured knobs and thumbs, plate buttons, the effect's drop-downs), the lit background
// manager, and the script functions for the effect's displays: level meters, labelled text
// fields, the background textures, the knob and slider renderers and the delay-time readout.
// Its one button, "Prefs", opens the preferences dialog, which it owns for its whole life.
//
// Everything here runs on the host's interface thread.
#pragma once

#include <memory>

#include "editor/Editor.h"
#include "editor/PreferencesDialog.h"

class OrnuSoravelView : public Wz::Editor {
public:
    /// The Prefs button's help text: the first and only of the list, so help id -2.
    static constexpr int kPrefsHelpID = -2;

    /// Metatables of the view's own userdata.
    static constexpr const char* kLevelMetersTag = "Wzgui.LevelMeters";
    static constexpr const char* kKnobRendererTag = "Wzgui.KnobRenderer";
    static constexpr const char* kSliderRendererTag = "Wzgui.SliderRenderer";

    /// Becomes the effect's editor; the effect then calls PostConstructor. scripts: as the
    /// effect's wiring hands them to the MIDI engine.
    OrnuSoravelView(OrnuAuBase* effect, const Wz::ScriptLibrary& scripts);
    ~OrnuSoravelView() override;

    bool open(void* window) override;
    void close() override;
    void idle() override;

    std::unique_ptr<Wz::Manager> CreateUI(float width, float height) override;
    Wz::UIElement* CreateKnob(lua_State* L, int parameterID, const char* label, float x, float y,
                              float size) override;
    Wz::UIElement* CreateSlider(lua_State* L, int argumentCount, int parameterID, float x, float y,
                                float width, float height,
                                Wz::Slider::Orientation orientation) override;
    Wz::UIElement* CreateButton(lua_State* L, int argumentCount, const char* label,
                                ButtonCallback callback, void* callbackData, float x, float y,
                                float width, float height, int helpID) override;
    Wz::UIElement* CreateLuaButton(lua_State* L, int argumentCount, const char* label,
                                   ButtonCallback callback, void* callbackData, float x, float y,
                                   float width, float height, int helpID,
                                   Wz::StatefulButton::Type type) override;
    Wz::UIElement* CreateDropDown(lua_State* L, int parameterID, float x, float y, float width,
                                  float height) override;

private:
    static void PrefsPressed(Wz::Button* button, void* editor);
    /// Registers the view's globals and metatables in the layout state (once per state).
    static void RegisterViewAPI(lua_State* L);

    // ---- the view's script functions, in registration order -------------------------------
    static int lua_levelMeters(lua_State* L);
    static int lua_textField(lua_State* L);
    static int lua_setBackgroundTexture(lua_State* L);
    static int lua_knobRenderer(lua_State* L);
    static int lua_sliderRenderer(lua_State* L);
    static int lua_delayTimeDisplay(lua_State* L);
    // Method of "Wzgui.LevelMeters".
    static int lua_levelMetersAdd(lua_State* L);

    Wz::PreferencesDialog m_dialog;
    const ButtonTable m_buttons;
};
