/*
 * Turns the constants of the default layout into pairs of name and text, and writes such pairs to
 * a file that takes its final name only once it is complete.
 */
#include "LayoutNumbers.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "SkinLayout.h"

namespace skingen {

// Values become decimal text, so KNOB_REGION_SIZE is "64"; the caller can append further pairs.
LayoutNumbers DefaultSkinNumbers() {
    auto n = [](int v) { return std::to_string(v); };
    return {
        {"KNOB_REGION_X", n(kKnobLayout.regionX)},
        {"KNOB_REGION_Y", n(kKnobLayout.regionY)},
        {"KNOB_REGION_SIZE", n(kKnobLayout.regionSize)},
        {"THUMB_CENTRE_X", n(kThumbLayout.centreX)},
        {"THUMB_CENTRE_Y", n(kThumbLayout.centreY)},
        {"THUMB_HALF_WIDTH", n(kThumbLayout.halfWidth)},
        {"THUMB_HALF_HEIGHT", n(kThumbLayout.halfHeight)},
        {"METER_REGION_X", n(kMeterLayout.regionX)},
        {"METER_REGION_Y", n(kMeterLayout.regionY)},
        {"METER_WIDTH", n(kMeterLayout.width)},
        {"METER_HEIGHT", n(kMeterLayout.height)},
    };
}

void WriteLayoutNumbers(const LayoutNumbers& numbers, const std::string& path) {
    const std::string partial = path + ".partial";
    {
        // The stream lives in its own block so that it is closed before the rename.
        std::ofstream out(partial, std::ios::trunc);
        out << "# The default skin's layout numbers, written with its images.\n";
        for (const auto& [name, value] : numbers) out << name << '=' << value << '\n';
        // Stream errors stick, so this one test also catches a failed open or a failed write
        // above.
        if (!out.flush()) throw std::runtime_error("cannot write " + partial);
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) throw std::runtime_error("cannot write " + path);
}

}  // namespace skingen
