// The draw calls of a renderer's quads: consecutive visible quads go in one call, hidden ones
// are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Wz {

struct QuadRun {
    int first = 0;  // index of the first quad
    int count = 0;

    bool operator==(const QuadRun& other) const { return first == other.first && count == other.count; }
};

/// The runs of non-zero flags, in order, into runs (cleared first; its storage is reused).
void VisibleRuns(const std::vector<uint8_t>& visible, std::vector<QuadRun>& runs);

}  // namespace Wz
