/*
 * Holds the effect's parameter table and what is derived from it: conversions between linear and
 * native values, texts for particular values, and the factory presets. A parameter's identifier is
 * its row index, and preset values follow the same order, so a row cannot move without the
 * identifiers and presets moving with it. The conversions look up a row and leave the arithmetic
 * to the adaptor's mapping. Presets may list fewer values than there are parameters;
 * CompleteFactoryPresets fills the rest from the table's defaults and has to run before such a
 * preset is read.
 */
#include "effect/SoravelParameters.h"

#include <mutex>

#include "adaptor/AudioUnitTypes.h"
#include "adaptor/ParameterMapping.h"

// Compares the counts only: two swapped rows would still compile, and each identifier would then
// get the other's range and default.
static_assert(soravel::kNumParamIds == kNumParams, "one identifier per row of the table");

// The numbers are lowest, highest and default value in native units: Feedback runs from 0 to 110
// and starts at 0. A changed default also changes the presets that are completed from this table.
const ParamInfo astParamInfos[kNumParams] = {
    {"Mix", kAudioUnitParameterUnit_Percent, 0, 100, 50},
    {"Dry Mix", kAudioUnitParameterUnit_Percent, 0, 100, 0},
    {"Size", kAudioUnitParameterUnit_Indexed, 0, 5, 2},
    {"Delay Time", kAudioUnitParameterUnit_Generic, 0, 1, 0.5f},
    {"Spread", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Feedback", kAudioUnitParameterUnit_Percent, 0, 110, 0},
    {"Feedback Path", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Colour", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"LFO 1 Speed", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 5},
    {"LFO 1 Depth", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"LFO 1 Spread", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"LFO 2 Speed", kAudioUnitParameterUnit_Hertz, 0.05f, 20, 0.2f},
    {"LFO 2 Depth", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"LFO 2 Spread", kAudioUnitParameterUnit_Generic, 0, 1, 0},
    {"Ducking", kAudioUnitParameterUnit_Decibels, 0, 40, 0},
    {"Env->LFO 1 Speed", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Env->LFO 1 Depth", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"Env->LFO 1 Spread", kAudioUnitParameterUnit_Generic, -1, 1, 0},
    {"OSC Port Offset", kAudioUnitParameterUnit_Indexed, 0, 100, 0},
};

namespace {
// The unsigned comparison catches negative identifiers too: -1 becomes 4294967295, fails the test
// and gets row 0, as does an identifier past the end.
const ParamInfo& Row(int id) { return astParamInfos[uint32_t(id) < uint32_t(kNumParams) ? id : 0]; }
}  // namespace

// Passing a ParamInfo selects the adaptor's overload, so this does not call itself.
float ParameterValueFromLinear(float x, int id) { return ParameterValueFromLinear(x, Row(id)); }

float ParameterValueToLinear(float v, int id) { return ParameterValueToLinear(v, Row(id)); }

// Reads nothing but the identifier from p, which must not be null; the range comes from the table,
// not from the caller's structure.
float AUParameterValueFromLinear(float x, const AudioUnitParameter* p) {
    return ParameterValueFromLinear(x, int(p->mParameterID));
}

float AUParameterValueToLinear(float v, const AudioUnitParameter* p) {
    return ParameterValueToLinear(v, int(p->mParameterID));
}

namespace soravel {

// Indexed by the native value of Size, 0 to 5. The same texts stand in kValueNames, so a renamed
// size has to change in both.
const char* const kSizeNames[kNumSizeNames] = {"Tiny",  "Small",      "Comfortable",
                                               "Large", "Very Large", "Huge"};

namespace {
struct ValueNameRow {
    int param;
    float value;
    const char* name;
};

const ValueNameRow kValueNames[] = {
    {kMix, 0, "Dry"},           {kMix, 100, "Wet"},
    {kDryMix, 0, "Direct"},     {kDryMix, 100, "Filtered"},
    {kSize, 0, "Tiny"},         {kSize, 1, "Small"},
    {kSize, 2, "Comfortable"},  {kSize, 3, "Large"},
    {kSize, 4, "Very Large"},   {kSize, 5, "Huge"},
    {kFeedbackPath, 0, "Outer"}, {kFeedbackPath, 1, "Inner"},
    {kColour, 0, "Orange"},     {kColour, 1, "Infra-red"},
    {kOscPortOffset, 0, "Off"},
};
}  // namespace

// The match is exact: Mix at 100 gives "Wet", at 99.9 nothing. The names are string literals, so
// the returned pointer stays valid.
std::optional<const char*> ValueName(int param, float value) {
    for (const ValueNameRow& row : kValueNames)
        if (row.param == param && row.value == value) return row.name;
    return std::nullopt;
}

// Values in identifier order: Mix, Dry Mix, Size, Delay Time, Spread, Feedback,
// Feedback Path, Colour, LFO 1 Speed, Depth, Spread, LFO 2 Speed, Depth, Spread,
// Ducking, Env->LFO 1 Speed, Depth, Spread, OSC Port Offset.
FactoryPreset kFactoryPresets[kNumFactoryPresets] = {
    {"Defaults", 0, {}},
    {"With Feedback", 19, {59.5f, 0, 2, 0.435f, 0, 82.5f, 0, 0, 5, 0, 0, 0.2f, 0, 0, 3.4f, 0, 0, 0, 0}},
    {"Subtle Shimmer", 19, {49.5f, 0, 3, 0.28f, 0, 77.55f, 0, 0, 5, 0.285f, 0.286f, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
    {"Vibrato", 19, {81.5f, 0, 3, 0.015f, 0, 39.05f, 0, 0, 4.402f, 0.715f, 0.022f, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
    {"Oil Drum", 19, {100, 0, 0, 0.105f, 0.187f, 98.45f, 0.374f, 0, 0.711f, 0.205f, 0.44f, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
    {"Stereo Delay", 19, {50, 0, 4, 0.27f, 0.198f, 81.95f, 0.758f, 0, 5, 0, 0.44f, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
    {"Two LFOs", 19, {60.5f, 0, 3, 0.685f, 0, 31.9f, 1, 0, 7.494f, 0.345f, 0, 0.4f, 0.99f, 0.505f, 0, 0, 0, 0, 0}},
    {"Ducky", 19, {51, 0, 2, 0.295f, 0, 66, 1, 0, 5, 0, 0, 0.2f, 0, 0, 40, 0, 0, 0, 0}},
    {"Env Mod Depth", 19, {51, 0, 2, 0.295f, 0, 72.05f, 1, 0, 5.399f, 0.645f, 0, 0.2f, 0, 0, 0, 0, -0.95f, 0, 0}},
    {"Env Mod Speed", 19, {53.5f, 0, 2, 0.295f, 0, 72.05f, 1, 0, 1.509f, 0.64f, 0, 0.2f, 0, 0, 0, 0.92f, 0, 0, 0}},
    {"Murky Swirl", 19, {63.5f, 38.462f, 2, 0.285f, 0.022f, 95.15f, 0.264f, 0.451f, 0.212f, 0.525f, 0.516f, 0.2f, 0, 0.125f, 1.2f, 0, 0, 0.27f, 0}},
    {"Bright Slap", 19, {48.5f, 0, 3, 0.078f, 0, 28.05f, 1, 0, 7.594f, 0.49f, 0, 0.2f, 0, 0, 1.2f, 0, 0, 0, 0}},
    {"So Dark", 19, {50, 100, 2, 0.675f, 0, 87.45f, 0, 1, 5, 0, 0, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
    {"Hard Crush", 19, {59, 0, 2, 0.675f, 0.033f, 110, 1, 0, 0.212f, 0.32f, 0.231f, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
    {"Deep Crush", 19, {59, 0, 2, 0.675f, 0.033f, 110, 0, 0, 0.212f, 0.32f, 0.231f, 0.2f, 0, 0, 0, 0, 0, 0, 0}},
};

void CompleteFactoryPresets() {
    // Instances may be constructed on several host threads at once: fill the table once.
    static std::once_flag once;
    // A thread arriving during the fill waits here until it is finished, so no caller returns to a
    // half-filled table.
    std::call_once(once, [] {
        // "Defaults" has count 0 and takes all its values from the table, such as 2 for Size; a
        // preset with count 19 keeps its own. The count itself is not raised.
        for (FactoryPreset& preset : kFactoryPresets)
            for (int id = preset.count; id < kNumParams; ++id)
                preset.values[id] = astParamInfos[id].defaultValue;
    });
}

}  // namespace soravel
