// Sets a parameter from a value in its own units ("80", "5 Hz") or from a value name
// ("Wet", "Large"). VST 2.4 gives a host only the normalised 0..1 value, and the mapping
// to native units is the plug-in's secret; but the plug-in shows the native value in its
// display text, and the mapping is monotone. So the host asks: it sets a normalised value,
// reads the display, and bisects until the display reads as the value asked for.
#pragma once

#include <optional>
#include <string>

#include "host/PluginLoader.h"

namespace host {

struct NativeValueChoice {
    float normalised = 0;
    /// Set when the value asked for lies outside what the parameter shows.
    std::string note;
};

/// Leaves the parameter at the chosen value. On failure the parameter is restored and
/// `error` says why (for example which names a parameter shows instead of numbers).
std::optional<NativeValueChoice> SetNativeValue(const Plugin& plugin, int index,
                                                const std::string& text, std::string& error);

struct NumberPrefix {
    double value = 0;
    /// Half a unit of the last digit written: the rounding a display of this text hides.
    double halfStep = 0;
    size_t length = 0;
};

/// The number a text starts with ("80.00", "-0.500", "3 dB"). Unlike strtod it reads no
/// "inf" or "nan", so that a value name such as "Infra-red" is not taken for a number.
std::optional<NumberPrefix> LeadingNumber(const std::string& text);

}  // namespace host
