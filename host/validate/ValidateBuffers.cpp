/*
 * Holds a block's audio between guard frames and answers, after processing, what the effect did to
 * it. The caller writes the inputs, calls Prepare, lets the effect run and then asks the checks,
 * all with the same frame count. Pointer tables decide whether an output has its own storage or an
 * input's, and the checks follow them. Comparisons go by bit pattern, never by float equality.
 */
#include "host/validate/ValidateBuffers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// A signalling-NaN payload no arithmetic produces: a guard that still holds it was not written.
constexpr uint32_t kSentinelBits = 0x7FA5A5A5u;
const float kSentinel = std::bit_cast<float>(kSentinelBits);

// Compares bits because the sentinel is a NaN, which is unequal even to itself as a float.
bool IsSentinel(float v) { return std::bit_cast<uint32_t>(v) == kSentinelBits; }

// Equal NaNs match here, while 0.0 and -0.0 differ. The index is written only when the answer is
// false.
bool SameBits(const float* a, const float* b, int frames, int* firstDifference) {
    if (std::memcmp(a, b, size_t(frames) * sizeof(float)) == 0) return true;
    for (int i = 0; i < frames; ++i)
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) {
            *firstDifference = i;
            break;
        }
    return false;
}

std::string Difference(int channel, int frame, float got, float expected) {
    char text[160];
    std::snprintf(text, sizeof text, "channel %d frame %d: %.9g where %.9g", channel, frame,
                  double(got), double(expected));
    return text;
}

}  // namespace

// Each channel gets maxFrames + 128 floats, so 512 frames take 640 and audio starts at index 64.
// The tables point into these vectors, which must therefore keep their size.
ValidateBuffers::ValidateBuffers(int inputs, int outputs, int maxFrames)
    : m_inputStorage(size_t(inputs), std::vector<float>(size_t(maxFrames + 2 * kGuard), 0.0f)),
      m_outputStorage(size_t(outputs), std::vector<float>(size_t(maxFrames + 2 * kGuard), 0.0f)),
      m_savedInputs(size_t(inputs), std::vector<float>(size_t(maxFrames), 0.0f)) {
    for (auto& s : m_inputStorage) m_inputPointers.push_back(Channel(s));
    SetInPlace(false);
}

// With 1 input and 2 outputs in place, output 0 shares input 0 and output 1 keeps its own storage.
// Switch before Prepare, which fills buffers according to these pointers.
void ValidateBuffers::SetInPlace(bool inPlace) {
    m_inPlace = inPlace;
    m_outputPointers.clear();
    for (size_t c = 0; c < m_outputStorage.size(); ++c)
        m_outputPointers.push_back(inPlace && c < m_inputPointers.size()
                                       ? m_inputPointers[c]
                                       : Channel(m_outputStorage[c]));
}

// Frames must not exceed maxFrames. The rear fence starts right after the block, not after the
// capacity: with 100 of 512 frames, indices 164 to 639 hold the sentinel. Input samples there are
// lost, so a longer block needs its inputs written again.
void ValidateBuffers::Prepare(int frames) {
    for (size_t c = 0; c < m_inputStorage.size(); ++c) {
        std::copy_n(m_inputPointers[c], frames, m_savedInputs[c].data());
        std::vector<float>& s = m_inputStorage[c];
        std::fill(s.begin(), s.begin() + kGuard, kSentinel);
        std::fill(s.begin() + kGuard + frames, s.end(), kSentinel);
    }
    for (size_t c = 0; c < m_outputStorage.size(); ++c) {
        if (m_outputPointers[c] != Channel(m_outputStorage[c])) continue;  // shares an input
        // The block itself is filled too, so a frame the effect leaves unwritten stays NaN and
        // ScanOutputs finds it.
        std::fill(m_outputStorage[c].begin(), m_outputStorage[c].end(), kSentinel);
    }
}

ValidateBuffers::Scan ValidateBuffers::ScanOutputs(int frames) const {
    Scan scan;
    for (size_t c = 0; c < m_outputPointers.size(); ++c) {
        const float* p = m_outputPointers[c];
        for (int i = 0; i < frames; ++i) {
            const float v = p[i];
            if (!std::isfinite(v)) {
                // First in channel order, not in time: channel 0 frame 300 is kept over channel 1
                // frame 5.
                if (scan.finite) {
                    scan.finite = false;
                    scan.firstBadFrame = i;
                    scan.firstBadChannel = int(c);
                }
                continue;
            }
            scan.peak = std::max(scan.peak, std::fabs(v));
            if (std::fpclassify(v) == FP_SUBNORMAL) scan.subnormals++;
        }
    }
    return scan;
}

bool ValidateBuffers::GuardsIntact(int frames) const {
    auto fenced = [frames](const std::vector<float>& s) {
        for (int i = 0; i < kGuard; ++i)
            if (!IsSentinel(s[size_t(i)])) return false;
        for (size_t i = size_t(kGuard + frames); i < s.size(); ++i)
            if (!IsSentinel(s[i])) return false;
        return true;
    };
    for (const auto& s : m_inputStorage)
        if (!fenced(s)) return false;
    // Outputs that share an input are passed over because Prepare did not fence their own storage;
    // the input's fence covers them.
    for (size_t c = 0; c < m_outputStorage.size(); ++c)
        if (!(m_inPlace && c < m_inputStorage.size()) && !fenced(m_outputStorage[c])) return false;
    return true;
}

bool ValidateBuffers::InputsUnchanged(int frames) const {
    for (size_t c = 0; c < m_inputPointers.size(); ++c) {
        int first = -1;
        if (!SameBits(m_inputPointers[c], m_savedInputs[c].data(), frames, &first)) return false;
    }
    return true;
}

bool ValidateBuffers::OutputsEqualInputs(int frames, std::string* where) const {
    // Reads the saved copy, since in place the live inputs have been overwritten. Outputs without
    // a matching input are not compared.
    const size_t channels = std::min(m_outputPointers.size(), m_savedInputs.size());
    for (size_t c = 0; c < channels; ++c) {
        int first = -1;
        if (!SameBits(m_outputPointers[c], m_savedInputs[c].data(), frames, &first)) {
            if (where)
                *where = Difference(int(c), first, m_outputPointers[c][first],
                                    m_savedInputs[c][size_t(first)]);
            return false;
        }
    }
    return true;
}

bool ValidateBuffers::OutputsEqual(const ValidateBuffers& other, int frames,
                                   std::string* where) const {
    const size_t channels = std::min(m_outputPointers.size(), other.m_outputPointers.size());
    for (size_t c = 0; c < channels; ++c) {
        int first = -1;
        if (!SameBits(m_outputPointers[c], other.m_outputPointers[c], frames, &first)) {
            if (where)
                *where = Difference(int(c), first, m_outputPointers[c][first],
                                    other.m_outputPointers[c][first]);
            return false;
        }
    }
    return true;
}

}  // namespace host
