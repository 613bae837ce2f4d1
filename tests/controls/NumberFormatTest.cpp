// The skin's number format of a text field: which formats are taken, the message for one that
// is not, and the text cut to the field's room.
#include <gtest/gtest.h>

#include <string>

#include "gui/NumberFormat.h"
#include "gui/TextField.h"

namespace {

using Wz::NumberFormat;

// The format is printed with a single floating value, so whatever would consume another argument
// is refused: * takes a width or precision, %s a pointer, a second %f another number. %% consumes
// none, so it may stand beside the one conversion but cannot replace it.
TEST(NumberFormat, OnlyLiteralTextWithOneFloatingConversionIsTaken) {
    const struct {
        const char* format;
        bool taken;
    } cases[] = {
        {"%f", true},        {"%.2f", true},     {"%+08.3e", true},   {"%g Hz", true},
        {"%5.1f%%", true},   {"%% %a", true},    {"%Lf", true},       {"%lf", true},
        {"%-#G", true},      {"", false},        {"text", false},     {"%d", false},
        {"%s", false},       {"%n", false},      {"%f %f", false},    {"%*f", false},
        {"%.*f", false},     {"%1$f", false},    {"%", false},        {"%.2", false},
        {"%s%f", false},     {"%%", false},      {"%hf", false},      {"%ls", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberFormat::IsOneFloatConversion(c.format), c.taken) << c.format;
}

TEST(NumberFormat, ARefusedFormatIsReportedAndFormatsNothing) {
    // The constructor prints the message, so the capture has to start before it.
    testing::internal::CaptureStdout();
    const NumberFormat format("%s");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "text field format ignored (not one floating-point conversion): %s\n");
    // Filled beforehand, so that anything written for a refused format would show.
    char text[Wz::TextField::kTextBytes] = "unchanged";
    EXPECT_FALSE(format.IsUsable());
    EXPECT_FALSE(format.Print(1.5, text, sizeof text));
    EXPECT_STREQ(text, "unchanged");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(NumberFormat("").IsUsable());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no format is no fault";
}

TEST(NumberFormat, TheTextIsCutToTheFieldsRoom) {
    char text[Wz::TextField::kTextBytes];
    // A cut text still counts as success and keeps 15 characters and the terminating null: %040.1f
    // of 1 is 37 zeros and then 1.0, of which only zeros remain. 3.25 is exact in binary, so the
    // tie rounds to the even digit, 3.2.
    const struct {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"%.2f", -12.5, "-12.50"},
        {"%.1f dB", 3.25, "3.2 dB"},
        {"%Lf", 2, "2.000000"},
        {"%f", 1e30, "100000000000000"},  // 15 characters of 31
        {"%040.1f", 1, "000000000000000"},
        {"%f", -1.0 / 0.0, "-inf"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(NumberFormat(c.format).Print(c.value, text, sizeof text)) << c.format;
        EXPECT_STREQ(text, c.expected) << c.format;
    }
}

}  // namespace
