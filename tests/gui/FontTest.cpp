// Fonts without a display: finding them through the fonts folders, what a load that fails
// does, the half-size metrics, characters without a glyph (in measuring, in the quads and in
// the static text's vertex array), and the sizes a font may have. Glyphs are made and placed
// in memory; only the texture needs the render task.
#include <gtest/gtest.h>

#include <FTGL/ftgl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "InProcessEditor.h"
#include "gui/Font.h"
#include "gui/FontFolder.h"
#include "gui/FontVertex.h"
#include "gui/StaticText.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Ends in a slash because file names are appended to it directly. kSans below is relative instead:
// it is resolved through the fonts folders, so it loads only after SetUp has linked the system
// fonts.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const char* const kSans = "truetype/dejavu/DejaVuSans.ttf";

class Fonts : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, and gtest then leaves out the test body, so no test here runs
    // without the DejaVu files.
    void SetUp() override {
        if (!fs::exists(kDejaVu + "DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        env.LinkSystemFonts();
    }
    // Stderr of a Create: alerts and messages.
    std::unique_ptr<Wz::Font> Create(const std::vector<Wz::Font::FontSpec>& specs, std::string& errors) {
        // gtest allows one stderr capture at a time, so Create must not be called while another
        // capture is open. The text replaces what errors held, which lets a test reuse one string
        // for several calls.
        testing::internal::CaptureStderr();
        auto font = Wz::Font::Create(specs);
        errors = testing::internal::GetCapturedStderr();
        return font;
    }
    testsupport::IsolatedEnvironment env;
};

TEST_F(Fonts, TheFontsFoldersOfTheThreeDomains) {
    EXPECT_EQ(Wz::GetFontFolder(Wz::kSystemDomain), env.systemData() + "/fonts/");
    EXPECT_EQ(Wz::GetFontFolder(Wz::kUserDomain), "") << "no such folder yet: never made";
    fs::create_directories(env.dataHome() + "/fonts");
    // The same question was answered with an empty string a moment ago, so a missing folder must
    // not be remembered as missing.
    EXPECT_EQ(Wz::GetFontFolder(Wz::kUserDomain), env.dataHome() + "/fonts/");
    EXPECT_EQ(Wz::GetFontFolder(12345), "") << "an unknown domain";
}

TEST_F(Fonts, TheFirstSpecThatLoadsWins) {
    std::string errors;
    // The empty path and the missing file are both passed over silently, and the third spec gives
    // the font. With no spec left to try, the answer is null, as the last check shows.
    auto font = Create({{"", 10}, {"truetype/nowhere/Missing.ttf", 10}, {kSans, 10}}, errors);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(errors, "") << "a font that is nowhere makes no alert";
    EXPECT_EQ(Create({{"truetype/nowhere/Missing.ttf", 10}}, errors), nullptr);
}

TEST_F(Fonts, AFontOnlyInTheUserFolderIsFoundThere) {
    fs::create_directories(env.dataHome() + "/fonts/mine");
    fs::copy_file(kDejaVu + "DejaVuSansMono.ttf", env.dataHome() + "/fonts/mine/Mine.ttf");
    std::string errors;
    auto font = Create({{"mine/Mine.ttf", 10}}, errors);
    ASSERT_NE(font, nullptr) << errors;
    EXPECT_GT(font->GetStringWidth("m"), 0);
    // The local folder comes first when it has it.
    fs::create_directories(env.localData() + "/fonts/mine");
    // The same relative path now names two different faces: monospaced in the user folder,
    // proportional in the local one. The width of "iiii" tells which was loaded, since a narrow
    // letter takes a full cell only in the monospaced face.
    fs::copy_file(kDejaVu + "DejaVuSans.ttf", env.localData() + "/fonts/mine/Mine.ttf");
    auto local = Create({{"mine/Mine.ttf", 10}}, errors);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->GetStringWidth("iiii"), font->GetStringWidth("iiii")) << "a proportional face";
}

TEST_F(Fonts, AFileThatIsNoFontAlertsAndTheNextSpecIsTried) {
    const std::string junk = env.dir().write("fonts/junk.ttf", "not a font at all");
    std::string errors;
    auto font = Create({{junk, 10}, {kSans, 10}}, errors);
    // The whole of stderr is compared, so this also shows that loading kSans afterwards added no
    // message.
    EXPECT_EQ(errors, "Error: Unable to load font\n");
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
}

TEST_F(Fonts, SizesOutsideWhatTheAtlasTakes) {
    // 129 is the closest refused size above the fixed limit, and 120 further down is refused for
    // another reason. The two message texts tell the refusals apart, so the limit itself lies
    // between 120 and 128.
    for (const int size : {0, -3, 129, 100000}) {
        std::string errors;
        EXPECT_EQ(Create({{kSans, size}}, errors), nullptr) << size;
        EXPECT_NE(errors.find("cannot be drawn"), std::string::npos) << size << ": " << errors;
    }
    // Below the fixed limit, a size whose glyphs do not fit into one texture.
    std::string errors;
    EXPECT_EQ(Create({{kSans, 120}}, errors), nullptr);
    EXPECT_NE(errors.find("do not fit"), std::string::npos) << errors;
    EXPECT_NE(Create({{kSans, 1}}, errors), nullptr);
    EXPECT_NE(Create({{kSans, 40}}, errors), nullptr);
}

// FTGL measures the face at the doubled size; the font answers half of it.
TEST_F(Fonts, MetricsAreHalfThoseOfTheFaceAtTwiceTheSize) {
    Wz::Font font((kDejaVu + "DejaVuSans.ttf").c_str(), 10);
    FTPixmapFont face((kDejaVu + "DejaVuSans.ttf").c_str());
    // At 72 dots per inch a point is one pixel, so this is the face at 20 pixels for a font of
    // size 10. Halving a float of this magnitude is exact, which is why the widths can be compared
    // with EXPECT_EQ.
    ASSERT_TRUE(face.FaceSize(20, 72));
    EXPECT_EQ(font.GetStringWidth(""), 0);
    EXPECT_EQ(font.GetStringWidth("W"), 0.5f * face.Advance("W"));
    EXPECT_GT(font.GetStringWidth("W"), 0);
    EXPECT_EQ(font.GetStringWidth("Soravel 1.0"), 0.5f * face.Advance("Soravel 1.0"));
    // BBox fills the lower corner first and then the upper one, x, y, z each: box[1] is the lower
    // y and box[4] the upper y. "Ag" has a letter that rises and one that descends, so both ends
    // of the box matter.
    float box[6];
    font.BBox("Ag", box[0], box[1], box[2], box[3], box[4], box[5]);
    const FTBBox faceBox = face.BBox("Ag");
    EXPECT_EQ(box[1], 0.5f * faceBox.Lower().Yf()) << "below the baseline";
    EXPECT_EQ(box[4], 0.5f * faceBox.Upper().Yf());
    // Unlike widths and boxes, LineHeight and Descender are not halved. Code that combines them
    // with a string width has to bring them to the same scale first.
    EXPECT_EQ(font.LineHeight(), face.LineHeight()) << "at the doubled size";
    EXPECT_EQ(font.Descender(), face.Descender());

    font.Unload();  // no texture was made: nothing of GL is touched
    EXPECT_FALSE(font.IsLoaded());
    // An unloaded font still answers its measuring calls, with 0.
    EXPECT_EQ(font.GetStringWidth("W"), 0);
    EXPECT_EQ(font.LineHeight(), 0);
}

// U+4E00 is not in DejaVu Sans.
const char* const kWithoutGlyph = "A\xE4\xB8\x80" "B";

TEST_F(Fonts, ACharacterWithoutAGlyphIsSkippedAndThePenStays) {
    Wz::Font font((kDejaVu + "DejaVuSans.ttf").c_str(), 10);
    EXPECT_EQ(font.GetStringWidth(kWithoutGlyph), font.GetStringWidth("AB"));
    // A quad takes four vertices: 12 is room for all three characters, 8 for the two that have
    // glyphs.
    Wz::FontVertex with[12], without[8];
    const int written = font.DrawIntoBuffer(with, 12, kWithoutGlyph, 10.7f, 20.2f);
    ASSERT_EQ(written, 8) << "two quads";
    // The pen is floored before drawing, so (10.7, 20.2) and (10, 20) must give identical
    // vertices.
    ASSERT_EQ(font.DrawIntoBuffer(without, 8, "AB", 10, 20), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(with[i].x, without[i].x) << "pen from floor(10.7); B right after A, vertex " << i;
        EXPECT_EQ(with[i].y, without[i].y);
        EXPECT_EQ(with[i].s, without[i].s);
        EXPECT_EQ(with[i].z, 0);
    }
    Wz::FontVertex small[4];
    // "AB" needs 8 vertices and there is room for 4, so only the quad of A is written.
    EXPECT_EQ(font.DrawIntoBuffer(small, 4, "AB", 0, 0), 4) << "never past the room given";
    // Skipping one byte drops the A, and the string starts with the three UTF-8 bytes of the
    // missing character. That character uses up no room, so the single quad goes to B.
    EXPECT_EQ(font.DrawIntoBuffer(small, 4, kWithoutGlyph + 1, 0, 0), 4) << "a leading one too";
}

TEST_F(Fonts, StaticTextLeavesTheVerticesOfAMissingGlyphZero) {
    guitest::InProcessEffect effect;
    guitest::ProbeManager manager(&effect.Editor(), kNumParams);
    manager.SetFonts(Wz::Font::Create({{kSans, 10}}), nullptr, nullptr);
    ASSERT_NE(manager.GetFont(), nullptr);
    Wz::StaticText& text = *manager.GetStaticText();
    const Wz::Vec4 colour{1, 1, 1, 1};
    EXPECT_EQ(text.Add("Hi", 5, 5, &colour), 0);
    EXPECT_EQ(text.Add(kWithoutGlyph, 30, 5, &colour), 1);
    text.InitialiseRendering();
    const auto entry = text.GetEntry(1);
    // "Hi" takes vertices 0 to 7. The second text reserves 3 × 4 = 12 from 8 on, counting the
    // character without a glyph, which makes 20 in all.
    EXPECT_EQ(entry.firstVertex, 8);
    EXPECT_EQ(entry.vertexCount, 12) << "four per character";
    const std::vector<Wz::FontVertex> vertices = text.Vertices();
    ASSERT_EQ(vertices.size(), 20u);
    // The reserved but unused quad is the last of the entry's range, not the middle one, because
    // glyph quads are written without gaps. Zeroed, its four corners coincide and it covers no
    // pixel.
    for (int i = 16; i < 20; ++i) {
        EXPECT_EQ(vertices[size_t(i)].x, 0) << i;
        EXPECT_EQ(vertices[size_t(i)].y, 0) << i;
        EXPECT_EQ(vertices[size_t(i)].s, 0) << i;
    }
    EXPECT_GE(vertices[8].x, 30) << "A, at its pen position";
    text.SetVisible(1, false);
    EXPECT_FALSE(text.GetEntry(1).visible);
    text.SetVisible(7, false);  // never given out: nothing happens
    EXPECT_EQ(text.Vertices().size(), 20u) << "hiding needs no rebuild";
}

TEST_F(Fonts, AManagerKeepsOnlyFontsThatLoaded) {
    guitest::InProcessEffect effect;
    guitest::ProbeManager manager(&effect.Editor(), kNumParams);
    testing::internal::CaptureStderr();
    // Create answers null when nothing loads, but the constructor leaves an object whose load
    // failed. SetFonts has to drop such objects: the first names no file and the third has size 0,
    // so only the label font in the middle stays.
    manager.SetFonts(std::make_unique<Wz::Font>("/nonexistent.ttf", 10),
                     Wz::Font::Create({{kSans, 9}}), std::make_unique<Wz::Font>(kSans, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.GetFont(), nullptr);
    ASSERT_NE(manager.GetLabelFont(), nullptr);
    EXPECT_EQ(manager.GetTextFieldFont(), nullptr);
    EXPECT_EQ(manager.AddFont(nullptr), nullptr);
}

}  // namespace
