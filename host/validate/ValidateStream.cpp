/*
 * Drives one instance with a generated signal and judges every block right after processing it.
 * Block fills the inputs, times the call, scans the outputs once and uses that scan for both the
 * finiteness and the level check. Failures go to the context, while the returned flag lets Run
 * stop early.
 */
#include "host/validate/ValidateStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateInstance.h"

namespace host {

// Keeps references to the context and the instance, so both must outlive the stream.
ValidateStream::ValidateStream(ValidateContext& context, ValidateInstance& instance,
                               SignalKind kind, uint32_t seed, int maxFrames)
    : m_context(context),
      m_instance(instance),
      m_signal(kind, instance.sampleRate(), seed),
      m_buffers(instance.inputs(), instance.outputs(), maxFrames) {}

bool ValidateStream::Block(int frames, const std::string& where, OutputCheck check) {
    m_signal.Fill(m_buffers.inputs(), m_buffers.inputCount(), frames);
    m_buffers.Prepare(frames);
    // The clock encloses Process alone, leaving signal generation and scanning out of the figure.
    const auto start = std::chrono::steady_clock::now();
    m_instance.Process(m_buffers.inputs(), m_buffers.outputs(), frames);
    m_lastProcessNanoseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
    m_lastScan = m_buffers.ScanOutputs(frames);
    // A failed check does not end the function, so one block can record several failures.
    bool ok = m_context.Check(m_buffers.GuardsIntact(frames),
                              where + ": samples written outside the " + std::to_string(frames) +
                                  "-frame block");
    // With in-place buffers the outputs overwrite the inputs by design, so there is nothing to
    // compare.
    if (!m_buffers.inPlace())
        ok &= m_context.Check(m_buffers.InputsUnchanged(frames),
                              where + ": the input buffers were written");
    if (check != OutputCheck::None && !m_lastScan.finite) {
        char text[96];
        std::snprintf(text, sizeof text, ": non-finite output (channel %d, frame %d of %d)",
                      m_lastScan.firstBadChannel, m_lastScan.firstBadFrame, frames);
        m_context.Fail(where + text);
        ok = false;
    }
    const float bound = m_context.options().outputBound;
    if (check == OutputCheck::FiniteAndBounded && m_lastScan.peak > bound) {
        char text[96];
        std::snprintf(text, sizeof text, ": output peak %.6g beyond ±%.6g", double(m_lastScan.peak),
                      double(bound));
        m_context.Fail(where + text);
        ok = false;
    }
    // Failing blocks count towards the peak too.
    m_peak = std::max(m_peak, m_lastScan.peak);
    return ok;
}

// blockFrames must be positive, or the loop would not advance, and no larger than the stream's
// maxFrames. For example, 1000 frames in blocks of 128 give seven full blocks and one of 104. Zero
// frames pass without processing.
bool ValidateStream::Run(long frames, int blockFrames, const std::string& where,
                         OutputCheck check) {
    for (long done = 0; done < frames;) {
        const int n = int(std::min<long>(blockFrames, frames - done));
        if (!Block(n, where, check)) return false;
        done += n;
    }
    return true;
}

}  // namespace host
