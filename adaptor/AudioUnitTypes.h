// The few Audio Unit records and codes the effect framework speaks, in plain C++ types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using OSStatus = int32_t;

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;

constexpr uint32_t kAudioUnitScope_Global = 0;

// Property numbers.
constexpr uint32_t kAudioUnitProperty_ParameterValueStrings = 16;
constexpr uint32_t kAudioUnitProperty_ParameterStringFromValue = 33;
constexpr uint32_t kSoravelProperty_DataToGui = 64001;

// Parameter unit codes.
enum AudioUnitParameterUnit : uint32_t {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
};

/// Names a parameter; the value mapping reads only mParameterID.
struct AudioUnitParameter {
    void* mAudioUnit = nullptr;
    uint32_t mParameterID = 0;
    uint32_t mScope = 0;
    uint32_t mElement = 0;
};

struct AudioUnitParameterInfo {
    char name[52] = {};
    const std::string* unitName = nullptr;
    uint32_t clumpID = 0;
    const std::string* cfNameString = nullptr;
    uint32_t unit = 0;
    float minValue = 0;
    float maxValue = 0;
    float defaultValue = 0;
    uint32_t flags = 0;
};

/// Data of property 33: the text of a parameter value (the current value when inValue is null).
struct AudioUnitParameterStringFromValue {
    uint32_t inParamID = 0;
    const float* inValue = nullptr;
    std::optional<std::string> outString;
};

/// Data of property 16: the names of an indexed parameter's values.
using ParameterValueStrings = std::vector<std::string>;
