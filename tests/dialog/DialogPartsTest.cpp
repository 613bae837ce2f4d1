// The pieces of the preferences dialog that need no display: the interface file's reader,
// the port field's reading, and the manual's address.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "editor/PreferencesDialog.h"
#include "platform/WebPage.h"
#include "platform/dialog/DialogDescription.h"
#include "support/TestSupport.h"

namespace {

using Wz::DialogControl;
using Wz::DialogDescription;

// A file that cannot be opened gives an empty string here, not an error. The test below then stops
// at its ASSERT_TRUE with the parser's "not a JSON object".
std::string ShippedInterfaceFile() {
    std::ifstream in(testsupport::SourceDir() + "/resources/windows.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InterfaceFile, TheShippedDialogHasEveryControlTheCodeFinds) {
    std::string error;
    const auto d = DialogDescription::Parse(ShippedInterfaceFile(), "Dialog", error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->title, "Soravel Preferences");
    struct Expected {
        const char* id;
        DialogControl::Kind kind;
        bool command;
    };
    // An id has exactly four characters, so "ok" is padded with two spaces. The last column tells
    // whether the control carries a command id.
    const Expected expected[] = {{"vers", DialogControl::Kind::Text, false},
                                 {"cndy", DialogControl::Kind::CheckBox, true},
                                 {"rdrw", DialogControl::Kind::CheckBox, true},
                                 {"tltp", DialogControl::Kind::CheckBox, true},
                                 {"oscp", DialogControl::Kind::TextField, false},
                                 {"vweb", DialogControl::Kind::Button, true},
                                 {"ok  ", DialogControl::Kind::Button, true}};
    for (const Expected& e : expected) {
        const uint32_t id = Wz::FourCharCode(e.id);
        // The matches are counted and the loop runs on after the first, so an id used twice fails
        // just as an absent one does.
        int found = 0;
        for (const DialogControl& c : d->controls) {
            if (c.controlID != id) continue;
            ++found;
            EXPECT_EQ(c.kind, e.kind) << e.id;
            // A control that commands something uses its own id as the command; the version text
            // and the port field must carry 0.
            EXPECT_EQ(c.commandID, e.command ? id : 0u) << e.id;
            EXPECT_LE(c.x + c.width, d->width) << e.id;
            EXPECT_LE(c.y + c.height, d->height) << e.id;
        }
        EXPECT_EQ(found, 1) << e.id;
    }
}

TEST(InterfaceFile, EveryFaultIsNamedWithItsPlace) {
    const std::string window = R"("title": "T", "width": 100, "height": 80,
        "font": {"file": "f.ttf", "size": 12})";
    // Wraps the controls in a complete file. Without a head the faultless window above is used, so
    // such a case has its one fault in the controls list; a case about the window's own values
    // passes a head instead.
    const auto doc = [&](const std::string& controls, const std::string& head = "") {
        return R"({"windows": {"Dialog": {)" + (head.empty() ? window : head) +
               R"(, "controls": [)" + controls + "]}}}";
    };
    // The expected text is the whole message: the path from the root, list positions counted from
    // 0, then the rule that was broken. The fault in the second of two controls is therefore
    // reported at controls[1].
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"windows": {"Other": {}}})", "no window \"Dialog\" in .windows"},
        {R"({"windows": {"Dialog": 3}})", ".windows.Dialog is not an object"},
        {doc("", R"("title": "T", "width": 0, "height": 80, "font": {"file": "f", "size": 9})"),
         ".windows.Dialog.width is not a whole number from 1 to 2000"},
        {doc("", R"("title": "T", "width": 10, "height": 80, "font": {"file": "f", "size": 9.5})"),
         ".windows.Dialog.font.size is not a whole number from 1 to 96"},
        {doc("", R"("width": 10, "height": 80, "font": {"file": "f", "size": 9})"),
         ".windows.Dialog.title is missing"},
        {doc(R"({"kind": "slider", "frame": [0, 0, 1, 1]})"),
         ".windows.Dialog.controls[0].kind \"slider\" is none of text, checkbox, field, button"},
        {doc(R"({"kind": "text", "frame": [0, 0, 1, 1]}, {"kind": "button", "id": "ok", "frame": [0, 0, 1, 1]})"),
         ".windows.Dialog.controls[1].id is not four characters"},
        {doc(R"({"kind": "text", "frame": [0, 0, 1]})"),
         ".windows.Dialog.controls[0].frame is not a list of x, y, width, height"},
        {doc(R"({"kind": "text", "frame": [-1, 0, 1, 1]})"),
         ".windows.Dialog.controls[0].frame[0] is not a whole number from 0 to 2000"},
        {doc(R"({"kind": "field", "frame": [0, 0, 1, 1], "maxLength": 1000})"),
         ".windows.Dialog.controls[0].maxLength is not a whole number from 1 to 64"},
        {doc(R"("text")"), ".windows.Dialog.controls[0] is not an object"},
    };
    // The error string is new for each case, so a message left by the case before cannot pass for
    // this one's.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(DialogDescription::Parse(c.bytes, "Dialog", error)) << c.bytes;
        EXPECT_EQ(error, c.error) << c.bytes;
    }
}

// 4294974296 is 2^32 + 7000, so a reader that let a 32-bit int wrap would take it for port 7000.
TEST(PortField, OnlyAWholeNumberFrom1To65535IsAPort) {
    const struct {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        {"7000", 7000},  {"1", 1},          {"65535", 65535},    {"0", std::nullopt},
        {"-5", std::nullopt}, {"65536", std::nullopt}, {"99999", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt},
        // Too long for an int: refused, not wrapped round into a port.
        {"4294974296", std::nullopt}, {"99999999999999999999", std::nullopt},
        // Read as "%d" reads: the number it starts with.
        {"70-1", 70}, {"--5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Wz::PreferencesDialog::ParsePort(c.text), c.port) << c.text;
}

TEST(ManualAddress, APathBecomesAPercentEncodedFileURL) {
    EXPECT_EQ(Wz::FileURL("/home/a b/Soravel/Resources/manual/index.html"),
              "file:///home/a%20b/Soravel/Resources/manual/index.html");
    // The slashes stay, while "é" is two bytes in UTF-8, C3 and A9, and each byte gets its own
    // percent escape.
    EXPECT_EQ(Wz::FileURL("/x/#?%&é"), "file:///x/%23%3F%25%26%C3%A9");
    EXPECT_EQ(Wz::FileURL("/A-z_0.9~"), "file:///A-z_0.9~");
}

}  // namespace
