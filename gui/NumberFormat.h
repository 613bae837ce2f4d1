// The printf format a skin gives a text field for its numbers: taken only when it is literal
// text with exactly one floating-point conversion (and "%%" for a percent sign), so that a
// skin can neither read arguments that are not there nor write through one.
#pragma once

#include <cstddef>
#include <string>

namespace Wz {

class NumberFormat {
public:
    /// An empty format, or one that is not of that kind, formats nothing.
    explicit NumberFormat(const std::string& format);

    /// Whether the format is in use.
    bool IsUsable() const { return !m_format.empty(); }
    /// The value through the format into text of size bytes (cut to fit, always terminated);
    /// false, with text untouched, when the format is not in use.
    bool Print(double value, char* text, size_t size) const;

    /// Literal text and exactly one conversion: flags "-+ #0", a width and a precision of
    /// digits, an optional "l" or "L", then one of "aAeEfFgG".
    static bool IsOneFloatConversion(const std::string& format);

private:
    std::string m_format;
    bool m_long = false;  // an "L" conversion takes a long double
};

}  // namespace Wz
