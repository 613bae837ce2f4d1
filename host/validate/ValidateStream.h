// A test signal fed through one instance block by block, every block checked: outputs
// finite and within the bound, nothing written outside the block, inputs left alone.
#pragma once

#include <string>

#include "host/validate/ValidateBuffers.h"
#include "host/validate/ValidateSignal.h"

namespace host {

class ValidateContext;
class ValidateInstance;

/// What a block's output is held to besides the memory checks.
enum class OutputCheck {
    FiniteAndBounded,  // every sample finite and within the options' bound
    Finite,            // finite at any size (bad values in force may make it loud)
    None,              // anything (only the memory checks apply)
};

class ValidateStream {
public:
    ValidateStream(ValidateContext& context, ValidateInstance& instance, SignalKind kind,
                   uint32_t seed, int maxFrames);

    /// Generates and processes one block (frames ≤ maxFrames). `where` starts every failure
    /// message; besides the memory checks the output is held to `check`. Answers whether
    /// the block passed.
    bool Block(int frames, const std::string& where,
               OutputCheck check = OutputCheck::FiniteAndBounded);
    /// Processes the given number of frames in blocks of `blockFrames` (the last may be
    /// shorter); stops at the first failing block.
    bool Run(long frames, int blockFrames, const std::string& where,
             OutputCheck check = OutputCheck::FiniteAndBounded);

    ValidateBuffers& buffers() { return m_buffers; }
    const ValidateBuffers::Scan& lastScan() const { return m_lastScan; }
    /// Largest output magnitude so far.
    float peak() const { return m_peak; }
    /// How long the last processReplacing call took (a figure for cost reports).
    double lastProcessNanoseconds() const { return m_lastProcessNanoseconds; }

private:
    ValidateContext& m_context;
    ValidateInstance& m_instance;
    ValidateSignal m_signal;
    ValidateBuffers m_buffers;
    ValidateBuffers::Scan m_lastScan;
    float m_peak = 0;
    double m_lastProcessNanoseconds = 0;
};

}  // namespace host
