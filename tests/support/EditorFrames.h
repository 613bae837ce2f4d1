// The frame counts an editor's window carries in test runs (host/EditorFrames.h), under the
// names the tests use.
#pragma once

#include "host/EditorFrames.h"

namespace testsupport {

using host::FrameCounts;
using host::FramesOf;

}  // namespace testsupport
