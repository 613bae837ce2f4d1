#include "host/MidiPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

MidiPlayback::MidiPlayback(const MidiFileContents& contents, double sampleRate) {
    m_frames.reserve(contents.messages.size());
    m_events.resize(contents.messages.size());
    for (size_t i = 0; i < contents.messages.size(); ++i) {
        const TimedMidiMessage& m = contents.messages[i];
        m_frames.push_back(std::llround(m.seconds * sampleRate));
        VstMidiEvent& e = m_events[i];
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        for (size_t b = 0; b < 3; ++b) e.midiData[b] = char(m.bytes[b]);
    }
    // Hosts lay the record out as a header followed by as many pointers as there are events.
    m_list.resize(sizeof(VstEvents) + contents.messages.size() * sizeof(VstEvent*));
}

VstEvents* MidiPlayback::eventsFor(int64_t firstFrame, int frames) {
    auto* list = reinterpret_cast<VstEvents*>(m_list.data());
    list->numEvents = 0;
    list->reserved = 0;
    const int64_t end = firstFrame + frames;
    while (m_next < m_events.size() && m_frames[m_next] < end) {
        VstMidiEvent& e = m_events[m_next];
        // A message due before this block (never, when blocks come in order) goes at its start.
        e.deltaFrames = VstInt32(std::max<int64_t>(0, m_frames[m_next] - firstFrame));
        list->events[list->numEvents++] = reinterpret_cast<VstEvent*>(&e);
        ++m_next;
    }
    return list->numEvents > 0 ? list : nullptr;
}

}  // namespace host
