// Plays a MIDI file's messages to a plug-in in time, the way a host's sequencer does: the
// messages that fall into a block go to the plug-in as one event list before the block is
// processed, each with its offset into the block.
#pragma once

#include <cstdint>
#include <vector>

#include "host/MidiFile.h"
#include "platform/vst/AEffect.h"

namespace host {

class MidiPlayback {
public:
    MidiPlayback(const MidiFileContents& contents, double sampleRate);
    MidiPlayback(const MidiPlayback&) = delete;
    MidiPlayback& operator=(const MidiPlayback&) = delete;

    /// The messages due in frames [firstFrame, firstFrame + frames), or null when there are
    /// none; valid until the next call. Blocks come in order without gaps. Allocates nothing,
    /// so that it can run on the processing thread.
    VstEvents* eventsFor(int64_t firstFrame, int frames);
    /// Every message has been handed out.
    bool finished() const { return m_next == m_events.size(); }

private:
    std::vector<int64_t> m_frames;       // when each message is due
    std::vector<VstMidiEvent> m_events;  // deltaFrames filled in per block
    std::vector<char> m_list;            // the VstEvents record handed to the plug-in
    size_t m_next = 0;
};

}  // namespace host
