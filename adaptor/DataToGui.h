// The record the audio side and the scripts publish for the editor and other instances.
// Every field is a single word written by one side and read by the other without a lock.
#pragma once

#include <atomic>
#include <cstdint>

struct DataToGui {
    std::atomic<float> delayTime{0};          // seconds; written by the audio thread
    std::atomic<uint8_t> guiBoolValues[8]{};  // script flags, each 0 or 1
    std::atomic<float> envelope[2]{};         // smoothed envelopes of channels 0 and 1
};
