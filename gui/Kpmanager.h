// The effect editor's interface manager: the plain manager plus a lit, bump-mapped background.
// The background image is tiled once into the label layer beneath the labels (alpha 0 there,
// the labels' own alpha elsewhere); each frame the layer is drawn through a program that lights
// the background with the moving light and a slowly turning normal map, leaves the labels
// flat, tints the highlight while a parameter is edited and lenses the background around it.
#pragma once

#include "gui/Manager.h"
#include "gui/ShaderProgram.h"

class Kpmanager : public Wz::Manager {
public:
    /// Highlight colours while no parameter is edited, and while an edit gesture is open.
    static constexpr float m_baseSpecular[3] = {0.3f, 0.3f, 0.4f};
    static constexpr float m_editSpecular[3] = {0.5f, 0.3f, 0.4f};

    /// Interface thread.
    Kpmanager(Wz::ManagerEditor* editor, int parameterCount);

    /// Interface thread, during layout: two textures of the manager's. The background loads
    /// on demand, in the context that draws the label layer; the normal map, tiled every 64
    /// pixels, with the other textures. Either may be none.
    void SetBackgroundTexture(Wz::Texture* background, Wz::Texture* normalMap);

    // ---- render task -------------------------------------------------------------------
    /// End of GL set-up: the program (when the context runs it), the normal map repeating.
    void InitialiseRendering() override;
    void ShutdownRendering() override;
    void ShutdownLabelRendering() override;
    /// The label layer's pass: the tiled image below the status line, the strip above it.
    void RenderBackground() override;
    /// Each frame: the label layer, lit while eye candy is on; the animation moves one step.
    void DrawBackground() override;

protected:
    Wz::Texture* m_backgroundTexture = nullptr;
    Wz::Texture* m_normalMap = nullptr;
    Wz::ShaderProgram m_program;
    unsigned m_flatNormalMap = 0;  // stands in for a normal map that is missing or did not load
    int m_texLocation = -1;
    int m_normalMapLocation = -1;
    int m_viewportHLocation = -1;
    int m_normMatLocation = -1;
    int m_specularLocation = -1;
    int m_centreLocation = -1;
    float m_phase = 0;                  // of the normal map's turn, 0..1
    float m_centre[3] = {0, 0, 0};      // lens centre x, y and strength
    float m_targetCentre[3] = {0, 0, 0};
    float m_specular[3] = {m_baseSpecular[0], m_baseSpecular[1], m_baseSpecular[2]};

private:
    void StepAnimation();
};
