/*
 * Stores events by kind in separate vectors and lays them out on demand as one VstEvents list.
 * m_kinds remembers the order of the Add calls, and List walks it to interleave the kinds again.
 * Events go out in that order, without sorting by deltaFrames. Send rebuilds the list on every
 * call.
 */
#include "host/validate/ValidateEvents.h"

#include <cstddef>
#include <cstring>

namespace host {

namespace {
// numEvents and its padding, then the reserved word: two pointer-sized words.
constexpr size_t kHeaderWords = offsetof(VstEvents, events) / sizeof(VstIntPtr);
// The division above drops a remainder, which would put the first pointer at the wrong offset.
static_assert(offsetof(VstEvents, events) % sizeof(VstIntPtr) == 0);
}  // namespace

// Each kind gets room for the full number, since all events may be of one kind.
void ValidateEvents::Reserve(size_t events, size_t sysexBytes) {
    m_kinds.reserve(events);
    m_midi.reserve(events);
    m_sysex.reserve(events);
    m_other.reserve(events);
    m_sysexOffsets.reserve(events);
    m_sysexBytes.reserve(sysexBytes);
    m_list.reserve(kHeaderWords + events);
}

// Keeps the capacity, so refilling within the reserved sizes allocates nothing. m_list is left
// alone because List starts it over.
void ValidateEvents::Clear() {
    m_kinds.clear();
    m_midi.clear();
    m_sysex.clear();
    m_other.clear();
    m_sysexBytes.clear();
    m_sysexOffsets.clear();
}

void ValidateEvents::AddMidi(int deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.deltaFrames = deltaFrames;
    e.midiData[0] = char(status);
    e.midiData[1] = char(data1);
    e.midiData[2] = char(data2);
    m_midi.push_back(e);
    m_kinds.push_back(Kind::Midi);
}

void ValidateEvents::AddSysex(int deltaFrames, const uint8_t* bytes, int count) {
    VstMidiSysexEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = kVstSysExType;
    e.byteSize = sizeof(VstMidiSysexEvent);
    e.deltaFrames = deltaFrames;
    e.dumpBytes = count;
    // Keeps an offset instead of a pointer, since a later insert may move the bytes. Dumps of 6
    // and then 4 bytes get offsets 0 and 6.
    m_sysexOffsets.push_back(m_sysexBytes.size());
    m_sysexBytes.insert(m_sysexBytes.end(), bytes, bytes + count);
    m_sysex.push_back(e);
    m_kinds.push_back(Kind::Sysex);
}

void ValidateEvents::AddOther(int deltaFrames, VstInt32 type) {
    VstEvent e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.byteSize = sizeof(VstEvent);
    e.deltaFrames = deltaFrames;
    m_other.push_back(e);
    m_kinds.push_back(Kind::Other);
}

VstEvents* ValidateEvents::List() {
    m_list.assign(kHeaderWords, 0);
    // One cursor per kind: Midi, Sysex, Midi yields m_midi[0], m_sysex[0], m_midi[1].
    size_t midi = 0, sysex = 0, other = 0;
    for (Kind kind : m_kinds) {
        void* event = nullptr;
        switch (kind) {
            case Kind::Midi: event = &m_midi[midi++]; break;
            case Kind::Sysex:
                m_sysex[sysex].sysexDump = m_sysexBytes.data() + m_sysexOffsets[sysex];
                event = &m_sysex[sysex++];
                break;
            case Kind::Other: event = &m_other[other++]; break;
        }
        m_list.push_back(reinterpret_cast<VstIntPtr>(event));
    }
    // Taken only after the last push_back, which could have moved the storage.
    auto* header = reinterpret_cast<VstEvents*>(m_list.data());
    header->numEvents = VstInt32(m_kinds.size());
    return header;
}

VstIntPtr ValidateEvents::Send(AEffect* effect) {
    return effect->dispatcher(effect, effProcessEvents, 0, 0, List(), 0.0f);
}

}  // namespace host
