// Reading the number a parameter's display text starts with.
#include <gtest/gtest.h>

#include "host/NativeValueSearch.h"

namespace {

TEST(DisplayNumbers, AreReadWithoutTakingNamesForNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
        // Half of one unit in the last digit written: "80.00" ends in hundredths, so 0.01 / 2 =
        // 0.005, and in "1e3" that digit counts thousands, which gives 500.
        double halfStep;
    };
    const Case cases[] = {
        {"80.00", 80.0, 0.005}, {"-0.500", -0.5, 0.0005},
        {"3", 3.0, 0.5},        {"+2.5 dB", 2.5, 0.05},
        {"1e3", 1000.0, 500.0}, {" .25", 0.25, 0.005},
        {"Infra-red", {}, 0},   {"nan", {}, 0},
        {"Off", {}, 0},         {"-", {}, 0},
        {".", {}, 0},           {"", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<host::NumberPrefix> n = host::LeadingNumber(c.text);
        ASSERT_EQ(n.has_value(), c.value.has_value());
        // A text without a number is done here; the 0 in its halfStep column is not compared.
        if (!n) continue;
        EXPECT_DOUBLE_EQ(n->value, *c.value);
        EXPECT_DOUBLE_EQ(n->halfStep, c.halfStep);
    }
}

}  // namespace
