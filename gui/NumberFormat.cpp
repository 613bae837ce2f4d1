#include "gui/NumberFormat.h"

#include <cstdio>
#include <cstring>

namespace Wz {

namespace {

// Past the conversion that begins at format[i] (its '%'); 0 when it is not a floating one.
// long_ tells whether it takes a long double.
size_t FloatConversionEnd(const std::string& format, size_t i, bool& long_) {
    ++i;
    while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
        ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    long_ = false;
    if (i < format.size() && (format[i] == 'l' || format[i] == 'L')) long_ = format[i++] == 'L';
    if (i < format.size() && std::strchr("aAeEfFgG", format[i])) return i + 1;
    return 0;
}

// Whether the format is literal text with exactly one floating conversion; long_ tells
// whether that one takes a long double.
bool ScanFormat(const std::string& format, bool& long_) {
    int conversions = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            i += 2;
            continue;
        }
        const size_t end = FloatConversionEnd(format, i, long_);
        if (!end) return false;
        ++conversions;
        i = end;
    }
    return conversions == 1;
}

}  // namespace

bool NumberFormat::IsOneFloatConversion(const std::string& format) {
    bool long_ = false;
    return ScanFormat(format, long_);
}

NumberFormat::NumberFormat(const std::string& format) {
    if (format.empty()) return;
    if (!ScanFormat(format, m_long)) {
        std::printf("text field format ignored (not one floating-point conversion): %s\n", format.c_str());
        std::fflush(stdout);
        return;
    }
    m_format = format;
}

bool NumberFormat::Print(double value, char* text, size_t size) const {
    if (m_format.empty() || size == 0) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (m_long)
        std::snprintf(text, size, m_format.c_str(), static_cast<long double>(value));
    else
        std::snprintf(text, size, m_format.c_str(), value);
#pragma GCC diagnostic pop
    return true;
}

}  // namespace Wz
