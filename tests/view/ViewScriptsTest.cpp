// Skins that replace the default layout, and layouts that fail: a missing or broken gui.lua,
// a skin without the images its script names, an error inside createUI, a script that never
// returns. Each leaves an editor that opens and draws, and a host that lives; the failures
// are reported as "@@@ " lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScriptedEditorSupport.h"
#include "ViewTestSupport.h"
#include "adaptor/Preferences.h"

namespace {

using namespace viewtest;
namespace fs = std::filesystem;

/// The default layout script as the build made it.
std::string DefaultScript() {
    std::ifstream in(testsupport::BuildDir() + "/Soravel/Resources/gui.lua");
    return {std::istreambuf_iterator<char>(in), {}};
}

constexpr const char* kSmallWindow = "function getWindowSize() return 300, 200 end\n";

struct SkinCase {
    const char* name;
    std::string script;    // the skin's gui.lua; empty: the skin has none
    bool images;           // the default skin's images beside it
    int width, height;     // what the host is told before it opens the editor
    std::string reported;  // a part of an "@@@ " line; empty: none
};

void PrintTo(const SkinCase& c, std::ostream* out) { *out << c.name; }

class ViewScripts : public SoravelEditorTest, public ::testing::WithParamInterface<SkinCase> {
protected:
    /// Makes the skin "test" in the user's skins folder and selects it.
    void InstallSkin(const SkinCase& c) const {
        const fs::path skin = env.dataHome() + "/Brannoch/Soravel/Skins/test";
        fs::create_directories(skin);
        if (!c.script.empty()) std::ofstream(skin / "gui.lua") << c.script;
        if (c.images)
            for (const auto& entry :
                 fs::directory_iterator(testsupport::BuildDir() + "/Soravel/Resources"))
                if (entry.path().extension() == ".png")
                    fs::copy(entry.path(), skin / entry.path().filename());
        SetPrefString(kPrefSkin, "test");
    }
};

TEST_P(ViewScripts, TheEditorOpensAndTheHostLives) {
    const SkinCase& c = GetParam();
    InstallSkin(c);
    editortest::StdoutCapture capture;
    Instantiate();
    EXPECT_EQ(editortest::EditorSize(effect->Plugin()), std::make_pair(c.width, c.height));

    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    ASSERT_NE(EditorWindow(), Window(0));
    EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), EditorWindow()));
    effect->Close();
    effect->Plugin().setParameter(kMix, 0.25f);
    EXPECT_FLOAT_EQ(effect->Plugin().getParameter(kMix), 0.25f);
    const std::string out = capture.Take();
    if (c.reported.empty())
        EXPECT_EQ(out.find("@@@ "), std::string::npos) << out;
    else
        EXPECT_NE(out.find(c.reported), std::string::npos) << out;
}

const SkinCase kSkins[] = {
    {"OwnLayout",
     std::string(kSmallWindow) +
         "function getFont() return {{name = 'truetype/dejavu/DejaVuSans.ttf', size = 16}} end\n"
         "function createUI()\n"
         "  theKnobRenderer = knobRenderer(texture('knob.png'), texture('knob-normals.png'), 0, 0, "
         "64)\n"
         "  local g = group('Own')\n"
         "  g:add(knob('Mix', 'Mix', 10, 10, 64))\n"
         "  g:setPosition(100, 50)\n"
         "end\n",
     true, 300, 200, ""},
    {"NoScript", "", true, 1, 1, "@@@ failed to run buffer"},
    {"BrokenScript", "function getWindowSize( return 300, 200 end\n", true, 1, 1,
     "@@@ failed to run buffer"},
    {"ErrorInCreateUI",
     std::string(kSmallWindow) + "function createUI() error('no layout today') end\n", true, 300,
     200, "no layout today"},
    {"KnobWithoutItsRenderer",
     std::string(kSmallWindow) + "function createUI() add(knob('Mix', 'Mix', 10, 10, 64)) end\n",
     true, 300, 200, "Wzgui.KnobRenderer expected"},
    {"MissingImages", DefaultScript(), false, kWidth, kHeight, ""},
    {"CreateUINeverReturns",
     std::string(kSmallWindow) + "function createUI() while true do end end\n", true, 300, 200,
     "script ended: it ran longer than 5 s"},
    {"ScriptNeverReturns", std::string(kSmallWindow) + "while true do end\n", true, 300, 200,
     "script ended: it ran longer than 5 s"},
};

INSTANTIATE_TEST_SUITE_P(Skins, ViewScripts, ::testing::ValuesIn(kSkins),
                         [](const ::testing::TestParamInfo<SkinCase>& info) {
                             return info.param.name;
                         });

}  // namespace
