// What the renderers' tests play the host with: the fixture module RenderersTestEffect in a
// 400 × 300 host window at the screen's top-left corner (a surface point (x, y) is the screen
// point (x, 300 - y)), its images, and the map of what it draws where. The rest (the host's
// connection and window, xdotool, the log, pictures) is the editor tests' own.
#pragma once

#include <memory>
#include <string>

#include "../gui/GuiTestSupport.h"

namespace rendererstest {

using guitest::Picture;

// The fixture's layout (surface coordinates; see RenderersTestEffect.cpp).
constexpr float kDialX = 60, kDialY = 200, kDialHalf = 50;  // knob of parameter 0, no label
constexpr int kDepth = 1;                                   // the labelled knob's parameter
constexpr float kDepthX = 150, kDepthBoxY0 = 170, kDepthBoxY1 = 230;
constexpr int kSmallKnobs = 17;  // parameters 2.., boxes of 20 at x = 10 + 22 i, y = 110
constexpr int kLevelA = 17, kLevelB = 18;  // native -1..2, shown by the meters
constexpr int kMeterAX = 300, kMeterBX = 330, kMeterY = 140, kMeterW = 16, kMeterH = 128;
constexpr int kPlateX0 = 10, kPlateY0 = 40, kPlateX1 = 110, kPlateY1 = 80;
constexpr float kCandyX = 320, kCandyY = 30, kHideX = 370, kHideY = 30;
constexpr float kStatusLineY = 273;  // the background ends here, the strip begins

/// Which images the fixture draws with: the test's own (a grey disc with a red pointer to the
/// top, flat normal maps, a plain green meter strip, a thumb red in its file's top half and yellow
/// below; the default skin's
/// background) or the default skin's throughout.
enum class Images { Own, DefaultSkin };

/// The fixture module, loaded once per test program.
host::PluginModule& RenderersModule();

/// A host with the fixture's editor; constant redraw off, eye candy as the test sets it
/// before Open. Without a server it skips, saying why.
class RenderersTest : public guitest::HostWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes or links the images and opens the editor; returns after its first frame.
    void Open(Images images = Images::Own);
    void Close();
    /// A frame that began after this call, read back.
    Picture Settled();
    /// Sets a parameter as a host does (normalised) and lets the editor hear it.
    void HostSets(int index, float normalised);
    /// A meter's level in its own units (native -1..2 of its parameter).
    void SetLevel(int index, float level) { HostSets(index, (level + 1) / 3); }
    /// A click at a surface point, waiting for the element's "fire" line.
    void Click(float x, float y, const std::string& fired);
    void Save(const Picture& picture, const std::string& name) const;

    testsupport::TempDir images;
    std::unique_ptr<guitest::FixtureEffect> effect;
    Window child = 0;
};

}  // namespace rendererstest
