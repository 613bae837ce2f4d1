// The product's version, 1.0.1, as the host, the scripts and OSC clients see it.
#pragma once

#include <cstdint>

namespace soravel {

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 0;
constexpr int kDotVersion = 1;
/// The host's form: major in the high 16 bits, then minor and dot in a byte each.
constexpr int32_t kHostVersion = (kMajorVersion << 16) | (kMinorVersion << 8) | kDotVersion;

}  // namespace soravel
