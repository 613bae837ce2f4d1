// The audio buffers a validation host hands to processReplacing: separate or shared input
// and output (hosts do both), fenced by guard frames that reveal writes outside the block,
// with a copy of the inputs to tell whether the effect wrote them or passed them unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class ValidateBuffers {
public:
    ValidateBuffers(int inputs, int outputs, int maxFrames);

    float** inputs() { return m_inputPointers.data(); }
    float** outputs() { return m_outputPointers.data(); }
    float* output(int channel) { return m_outputPointers[size_t(channel)]; }
    int inputCount() const { return int(m_inputPointers.size()); }

    /// Outputs that have an input of the same number share its buffer, as in-place hosts do.
    void SetInPlace(bool inPlace);
    bool inPlace() const { return m_inPlace; }

    /// After the inputs of a block are written: keeps their copy, fills the separate outputs
    /// with a sentinel and fences every buffer's frames beyond the block.
    void Prepare(int frames);

    struct Scan {
        bool finite = true;
        float peak = 0;         // largest finite magnitude
        int subnormals = 0;     // samples that are subnormal numbers
        int firstBadFrame = -1; // first non-finite sample
        int firstBadChannel = -1;
    };
    Scan ScanOutputs(int frames) const;

    /// Nothing was written before the buffers or past the block.
    bool GuardsIntact(int frames) const;
    /// The inputs are as Prepare found them (meaningful for separate buffers only).
    bool InputsUnchanged(int frames) const;
    /// Every output with a matching input holds the saved input bit for bit; the first
    /// difference is described in `where`.
    bool OutputsEqualInputs(int frames, std::string* where = nullptr) const;
    /// Bit for bit the same output frames as another set (e.g. a twin effect's).
    bool OutputsEqual(const ValidateBuffers& other, int frames, std::string* where = nullptr) const;

private:
    static constexpr int kGuard = 64;
    float* Channel(std::vector<float>& storage) { return storage.data() + kGuard; }

    bool m_inPlace = false;
    std::vector<std::vector<float>> m_inputStorage, m_outputStorage, m_savedInputs;
    std::vector<float*> m_inputPointers, m_outputPointers;
};

}  // namespace host
