/*
 * Joins neighbouring non-zero flags into runs in a single pass: flags 1 1 0 1 give {0, 2} and {3,
 * 1}.
 */
#include "gui/QuadRuns.h"

namespace Wz {

void VisibleRuns(const std::vector<uint8_t>& visible, std::vector<QuadRun>& runs) {
    runs.clear();
    const int n = int(visible.size());
    for (int i = 0; i < n;) {
        if (!visible[size_t(i)]) {
            ++i;
            continue;
        }
        QuadRun run{i, 0};
        while (i < n && visible[size_t(i)]) {
            ++run.count;
            ++i;
        }
        runs.push_back(run);
    }
}

}  // namespace Wz
