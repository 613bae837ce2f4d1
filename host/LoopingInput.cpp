/*
 * Supplies stereo blocks without end: fill reads the open file and rewinds it whenever a read
 * gives no frames, or writes zeros while no file is open.
 */
#include "host/LoopingInput.h"

#include <algorithm>

namespace host {

// The new reader replaces m_file only after both checks pass, so a failed open leaves the earlier
// input in place.
bool LoopingInput::open(const std::string& path, std::string& error) {
    auto file = std::make_unique<AudioFileReader>();
    if (!file->open(path, error)) return false;
    if (file->frames() == 0) {
        error = path + " holds no audio to loop";
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    return true;
}

std::string LoopingInput::description() const {
    return m_file ? m_file->description() + ", looped" : "silence";
}

bool LoopingInput::fill(float* left, float* right, size_t count, std::string& error) {
    if (!m_file) {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        return true;
    }
    bool justRewound = false;
    for (size_t done = 0; done < count;) {
        // With 300 frames left and 512 wanted, this gives 300, then 0, and after the rewind the
        // remaining 212 are asked for.
        const size_t got = m_file->read(left + done, right + done, count - done);
        // Tested before got, so that a read error is not taken for the end of the file.
        if (!m_file->error().empty()) {
            error = m_file->error();
            return false;
        }
        if (got > 0) {
            done += got;
            justRewound = false;
            continue;
        }
        // A file that gives nothing right after its start would loop here for ever.
        if (justRewound) {
            error = m_path + " gave no audio after going back to its start";
            return false;
        }
        if (!m_file->rewind()) {
            error = "cannot loop " + m_path + ": it cannot go back to its start";
            return false;
        }
        justRewound = true;
    }
    return true;
}

}  // namespace host
