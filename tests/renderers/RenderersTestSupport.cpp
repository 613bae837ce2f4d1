/*
 * Puts the fixture's editor into a host window and lets a test drive it and read back its pixels.
 * Open fills the temporary directory with generated or linked images, names it in the environment,
 * then creates the effect and waits for a first frame. HostSets and Click act on that running
 * editor, and Settled reads its child window, so they need Open first. TearDown closes the editor
 * and undoes what would otherwise carry over into the next test.
 */
#include "RenderersTestSupport.h"

#include <stb/stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/XvfbServer.h"

namespace rendererstest {

using namespace guitest;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

void WritePng(const std::string& path, int width, int height, const std::vector<Rgba>& pixels) {
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4), 0) << path;
}

std::vector<Rgba> Filled(int width, int height, Rgba colour) {
    return std::vector<Rgba>(size_t(width) * size_t(height), colour);
}

// A grey disc of radius 20 in a 64 × 64 image, with a red pointer from its centre to its top
// edge (image y down); transparent around it, so that a label below it shows.
std::vector<Rgba> KnobImage() {
    std::vector<Rgba> pixels = Filled(64, 64, {128, 128, 128, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Measured from the pixel's centre: columns 31 and 32 lie at -0.5 and +0.5, which
            // keeps the disc symmetric about 32.
            const float dx = float(x) + 0.5f - 32, dy = float(y) + 0.5f - 32;
            Rgba& p = pixels[size_t(y) * 64 + size_t(x)];
            if (std::sqrt(dx * dx + dy * dy) <= 20) p.a = 255;
            if (x >= 30 && x < 34 && y >= 13 && y < 32) p = {255, 0, 0, 255};
        }
    return pixels;
}

}  // namespace

host::PluginModule& RenderersModule() {
    static host::PluginModule module(testsupport::FixtureModulePath("RenderersTestEffect"));
    return module;
}

void RenderersTest::SetUp() {
    HostWindowTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RenderersModule().isLoaded()) << RenderersModule().error();
}

void RenderersTest::TearDown() {
    Close();
    // The environment belongs to the whole process, so a test's setting would reach the tests
    // after it.
    unsetenv("SORAVEL_GL_NO_FRAMEBUFFER_OBJECTS");
    if (testsupport::PrivateXServer().Running()) Xdotool({"mousemove", "1000", "2000"});
}

void RenderersTest::Open(Images which) {
    const std::string skin = SORAVEL_SKIN_RESOURCES;
    const std::string dir = images.path();
    // symlink fails on an existing name, and writing a PNG through an old link would overwrite the
    // skin's own file, so a repeated Open clears the names first.
    for (const char* name : {"knob.png", "knob-normals.png", "thumb.png", "thumb-normals.png", "meter.png",
                             "background.png", "background-normals.png"})
        unlink((dir + "/" + name).c_str());
    for (const char* name : {"background.png", "background-normals.png"})
        ASSERT_EQ(symlink((skin + "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
    if (which == Images::Own) {
        WritePng(dir + "/knob.png", 64, 64, KnobImage());
        // 128 decodes to about 0 and 255 to 1 (n × 2 − 1), so the normal is nearly (0, 0, 1).
        WritePng(dir + "/knob-normals.png", 64, 64, Filled(64, 64, {128, 128, 255, 255}));
        std::vector<Rgba> thumb = Filled(32, 16, {220, 200, 40, 255});
        std::fill(thumb.begin(), thumb.begin() + 32 * 8, Rgba{220, 60, 40, 255});
        WritePng(dir + "/thumb.png", 32, 16, thumb);
        WritePng(dir + "/thumb-normals.png", 32, 16, Filled(32, 16, {128, 128, 255, 255}));
        WritePng(dir + "/meter.png", 16, 128, Filled(16, 128, {0, 255, 0, 255}));
    } else {
        for (const char* name : {"knob.png", "knob-normals.png", "thumb.png", "thumb-normals.png", "meter.png"})
            ASSERT_EQ(symlink((skin + "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
    }
    setenv("SORAVEL_RENDERERS_TEST_IMAGES", dir.c_str(), 1);

    // Takes the pointer off the 400 × 300 window before the editor appears, so it doesn't start
    // out hovering over an element.
    Xdotool({"mousemove", "1000", "2000"});
    effect = std::make_unique<FixtureEffect>(RenderersModule());
    ASSERT_EQ(effect->Open(parent->AsEditorParent()), 1);
    ASSERT_EQ(parent->Children().size(), 1u);
    child = parent->Children()[0];
    ASSERT_TRUE(effect->IdleUntilTrue([&] { return FramesOf(display->Get(), child).finished >= 1; }));
}

void RenderersTest::Close() {
    // Does nothing without an effect, so TearDown can call it after a test's own Close or a
    // skipped SetUp.
    if (effect) effect->Close();
    effect.reset();
}

Picture RenderersTest::Settled() {
    EXPECT_TRUE(effect->IdleUntilDrawn(display->Get(), child));
    return Picture(display->Get(), child);
}

void RenderersTest::HostSets(int index, float normalised) {
    effect->Plugin().setParameter(index, normalised);
    effect->Idle();
}

void RenderersTest::Click(float x, float y, const std::string& fired) {
    // Without this, the line of an earlier click on the same element would end the wait at once.
    log.Clear();
    Xdotool(guitest::MoveTo(x, y));
    Xdotool({"click", "1"});
    ASSERT_TRUE(effect->IdleUntilLine(log, fired)) << fired;
}

void RenderersTest::Save(const Picture& picture, const std::string& name) const {
    if (HasFailure()) picture.Save(testing::TempDir() + "/" + name + ".png");
}

}  // namespace rendererstest
