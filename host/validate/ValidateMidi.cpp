// Random MIDI event streams into effProcessEvents, block after block as hosts send them:
// every status byte, data bytes with the high bit set, messages of one to three bytes,
// system-exclusive and other event types, empty lists and lists of many thousand events.
// With scripting, a script requests every kind of callback and logs each call; the log
// must be exactly what the events mean, in order.
#include <algorithm>
#include <fstream>
#include <random>

#include "host/validate/ValidateContext.h"
#include "host/validate/ValidateEnvironment.h"
#include "host/validate/ValidateEvents.h"
#include "host/validate/ValidateInstance.h"
#include "host/validate/ValidateLuaScripts.h"
#include "host/validate/ValidateSections.h"
#include "host/validate/ValidateStream.h"

namespace host {

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kHugeList = 16384;
constexpr int kFlushController = 127;  // channel 16, value 127: the script flushes its log

// Requests for every event kind, the "all" lists first and one numbered list per kind, so
// the order of all-then-numbered dispatch is checked too. Numbers that events carry often.
std::string LogScript(const std::string& logPath) {
    // The kind words and the order of the requests must match what ExpectedLog writes, as the two
    // are compared line by line. Callbacks with two arguments leave b nil and log a shorter line,
    // such as "pc 1 5". The flush controller is logged before the flush, so its own line reaches
    // the file too.
    return "-- Written by the validation: logs every MIDI callback.\n"
           "local log = assert(io.open(" + LuaString(logPath) + ", \"w\"))\n"
           "local function logger(kind)\n"
           "  return function(channel, a, b)\n"
           "    if b == nil then log:write(kind, ' ', channel, ' ', a, '\\n')\n"
           "    else log:write(kind, ' ', channel, ' ', a, ' ', b, '\\n') end\n"
           "  end\n"
           "end\n"
           "requestAllNoteOn(logger('on'))\n"
           "requestAllNoteOff(logger('off'))\n"
           "requestAllCC(logger('cc'))\n"
           "requestAllNRPN(logger('nrpn'))\n"
           "requestAllProgramChange(logger('pc'))\n"
           "requestAllPolyPressure(logger('poly'))\n"
           "requestPitchWheel(logger('pw'))\n"
           "requestChannelPressure(logger('cp'))\n"
           "requestNoteOn(60, logger('on60'))\n"
           "requestNoteOff(60, logger('off60'))\n"
           "requestCC(7, logger('cc7'))\n"
           "requestNRPN(0, logger('nrpn0'))\n"
           "requestProgramChange(5, logger('pc5'))\n"
           "requestPolyPressure(64, logger('poly64'))\n"
           "local flushLogger = logger('cc" + std::to_string(kFlushController) + "')\n"
           "requestCC(" + std::to_string(kFlushController) + ", function(channel, controller, value)\n"
           "  flushLogger(channel, controller, value)\n"
           "  if channel == 16 and value == 127 then log:flush() end\n"
           "end)\n";
}

// What the script must log for the events sent, kept with the event behind each line.
class ExpectedLog {
public:
    // Turns one raw event into the lines due for it. Data bytes are cut to seven bits first, as
    // the random ones may have the high bit set: 90 BC 40 is due as "on 1 60 64", followed by
    // "on60 1 60 64".
    void Midi(uint8_t status, uint8_t byte1, uint8_t byte2, const std::string& event) {
        const int channel = (status & 0x0F) + 1;
        const int d1 = byte1 & 0x7F, d2 = byte2 & 0x7F;
        switch (status & 0xF0) {
            case 0x80: Numbered("off", 60, channel, d1, d2, event); break;
            case 0x90:
                // A note-on with velocity 0 means note-off in MIDI, so 90 3C 00 is due as "off 1
                // 60 0".
                if (d2 == 0)
                    Numbered("off", 60, channel, d1, 0, event);
                else
                    Numbered("on", 60, channel, d1, d2, event);
                break;
            case 0xA0: Numbered("poly", 64, channel, d1, d2, event); break;
            case 0xB0: Controller(channel, d1, d2, event); break;
            case 0xC0:
                Line("pc " + std::to_string(channel) + " " + std::to_string(d1), event);
                if (d1 == 5) Line("pc5 " + std::to_string(channel) + " " + std::to_string(d1), event);
                break;
            case 0xD0: Line("cp " + std::to_string(channel) + " " + std::to_string(d1), event); break;
            case 0xE0:
                // The second data byte holds the upper seven bits: E0 00 40 gives 64 * 128 + 0 =
                // 8192, the centre position.
                Line("pw " + std::to_string(channel) + " " + std::to_string(d2 * 128 + d1), event);
                break;
            default: break;  // data bytes in the status position, system messages
        }
    }
    const std::vector<std::string>& lines() const { return m_lines; }
    const std::vector<std::string>& events() const { return m_events; }

private:
    // Both vectors grow together, so index n names a line and the event that caused it, even when
    // one event adds several lines.
    void Line(std::string line, const std::string& event) {
        m_lines.push_back(std::move(line));
        m_events.push_back(event);
    }
    void Numbered(const std::string& kind, int number, int channel, int a, int b,
                  const std::string& event) {
        const std::string args = " " + std::to_string(channel) + " " + std::to_string(a) + " " +
                                 std::to_string(b);
        // The general line goes first and the numbered one second, in the order the script made
        // its requests.
        Line(kind + args, event);
        if (a == number) Line(kind + std::to_string(number) + args, event);
    }
    // A data entry controller yields its nrpn lines before its cc line. In a fresh log, controller
    // 6 with value 10 on channel 1 gives "nrpn 1 0 1280", "nrpn0 1 0 1280" and "cc 1 6 10", in
    // that order.
    void Controller(int channel, int controller, int value, const std::string& event) {
        // NRPN registers are shared by all channels and never cleared.
        if (controller == 99) m_nrpnMsb = value;
        if (controller == 98) m_nrpnLsb = value;
        if (controller == 6 || controller == 38) {
            (controller == 6 ? m_dataMsb : m_dataLsb) = value;
            // Either half triggers a callback with the other half as last stored. After 99 = 1 and
            // 98 = 2 the number is 130; with a low half of 0, 6 = 3 then reports 384, and 38 = 5
            // after that reports 389.
            Numbered("nrpn", 0, channel, m_nrpnMsb * 128 + m_nrpnLsb, m_dataMsb * 128 + m_dataLsb, event);
        }
        const std::string args = " " + std::to_string(channel) + " " + std::to_string(controller) +
                                 " " + std::to_string(value);
        Line("cc" + args, event);
        if (controller == 7) Line("cc7" + args, event);
        if (controller == kFlushController) Line("cc" + std::to_string(kFlushController) + args, event);
    }

    std::vector<std::string> m_lines, m_events;
    int m_nrpnMsb = 0, m_nrpnLsb = 0, m_dataMsb = 0, m_dataLsb = 0;
};

std::string Describe(uint8_t s, uint8_t a, uint8_t b, long block) {
    char text[64];
    std::snprintf(text, sizeof text, "%02X %02X %02X in block %ld", s, a, b, block);
    return text;
}

struct StreamCounts {
    long events = 0, midi = 0, sysex = 0, other = 0, lists = 0, emptyLists = 0, hugeLists = 0;
};

// Fills one block's list from the generator; MIDI events also go to the expected log.
void MakeList(std::mt19937& random, int count, long block, ValidateEvents& events,
              ExpectedLog* expected, StreamCounts& counts) {
    std::vector<int> deltas(static_cast<size_t>(count));
    for (int& d : deltas) d = int(random() % kBlock);
    std::sort(deltas.begin(), deltas.end());  // hosts send events in time order
    std::vector<uint8_t> dump;
    for (int i = 0; i < count; ++i) {
        // Three quarters are MIDI, 15 in 100 system-exclusive and 10 in 100 other types. The draws
        // share one generator, so adding or removing one changes the events after it.
        const uint32_t kind = random() % 100;
        if (kind < 75) {
            // Status anywhere in 0..255, data bytes mostly 7-bit; one to three bytes used.
            const uint8_t status = random() % 8 ? uint8_t(0x80 | (random() & 0x7F)) : uint8_t(random() & 0x7F);
            const int length = 1 + int(random() % 3);
            // One byte in five is drawn from the full range, so about one in ten has its high bit
            // set.
            auto data = [&] { return random() % 5 ? uint8_t(random() & 0x7F) : uint8_t(random() & 0xFF); };
            // Bytes beyond the length are 0, and the expectation uses them as such: a two-byte 90
            // 3C counts as velocity 0, a note-off.
            const uint8_t a = length > 1 ? data() : 0, b = length > 2 ? data() : 0;
            events.AddMidi(deltas[size_t(i)], status, a, b);
            if (expected) expected->Midi(status, a, b, Describe(status, a, b, block));
            counts.midi++;
        } else if (kind < 90) {
            dump.resize(random() % 513);
            for (uint8_t& byte : dump) byte = uint8_t(random());
            // Half of the dumps that are long enough get proper start and end bytes, the rest stay
            // raw noise. Below two bytes, front and back would be missing or the same byte.
            if (dump.size() >= 2 && random() % 2) {
                dump.front() = 0xF0;
                dump.back() = 0xF7;
            }
            events.AddSysex(deltas[size_t(i)], dump.data(), int(dump.size()));
            counts.sysex++;
        } else {
            // Audio, video, parameter, trigger and the next type, or any number beyond: never
            // the MIDI (1) or system-exclusive (6) types, whose layouts these events lack.
            constexpr VstInt32 kOtherTypes[] = {2, 3, 4, 5, 7};
            // Setting bit 8 keeps the random number away from 0 to 255, and so from types 1 and 6;
            // it may turn out negative.
            const VstInt32 type = random() % 2 ? kOtherTypes[random() % std::size(kOtherTypes)]
                                               : VstInt32(random() | 0x100u);
            events.AddOther(deltas[size_t(i)], type);
            counts.other++;
        }
    }
    counts.events += count;
}

// Sends `budget` events in lists of varying length, one list before each block.
bool SendStream(ValidateContext& context, ValidateInstance& instance, long budget,
                ExpectedLog* expected, StreamCounts& counts, const std::string& where) {
    ValidateStream stream(context, instance, SignalKind::Sine, context.sectionSeed(), kBlock);
    ValidateEvents events;
    std::mt19937& random = context.random();
    for (long block = 0; budget > 0; ++block) {
        const uint32_t shape = random() % 100;
        int count = shape < 10 ? 0 : shape < 12 ? kHugeList : 1 + int(random() % 64);
        // The last list is cut to what is left of the budget; a huge one cut to 5000 events no
        // longer counts as huge below.
        count = int(std::min<long>(count, budget));
        events.Clear();
        MakeList(random, count, block, events, expected, counts);
        // Events go in before the block they belong to is processed, since their deltas are frame
        // offsets into it.
        events.Send(instance.effect());
        counts.lists++;
        if (count == 0) counts.emptyLists++;
        if (count == kHugeList) counts.hugeLists++;
        // An empty list still costs one, so each pass brings the end closer. Lists of 10, 0 and 20
        // events use up 31 and send 30, which is why the sent total can fall short of the budget.
        budget -= std::max(count, 1);
        if (!stream.Block(kBlock, where + ", block " + std::to_string(block))) return false;
    }
    return true;
}

// Stops at the first difference: one callback too many or too few shifts the lines after it, and
// further reports would say nothing new.
void CompareLog(ValidateContext& context, const std::string& logPath, const ExpectedLog& expected) {
    std::ifstream in(logPath);
    std::string line;
    size_t n = 0;
    for (; std::getline(in, line); ++n) {
        if (n >= expected.lines().size()) {
            context.Fail("the script logged more callbacks than the events mean; line " +
                         std::to_string(n + 1) + " is \"" + line + "\"");
            return;
        }
        if (line != expected.lines()[n]) {
            context.Fail("callback " + std::to_string(n + 1) + " is \"" + line + "\" where \"" +
                         expected.lines()[n] + "\" was due (event " + expected.events()[n] + ")");
            return;
        }
    }
    // Also catches a log that was not created: no line is read, n stays 0 and the first expected
    // line is reported missing.
    if (n < expected.lines().size())
        context.Fail("the script logged " + std::to_string(n) + " callbacks of " +
                     std::to_string(expected.lines().size()) + "; the first missing is \"" +
                     expected.lines()[n] + "\" (event " + expected.events()[n] + ")");
}

std::string CountsText(const StreamCounts& c) {
    return std::to_string(c.events) + " events (" + std::to_string(c.midi) + " MIDI, " +
           std::to_string(c.sysex) + " system-exclusive, " + std::to_string(c.other) +
           " of other types) in " + std::to_string(c.lists) + " lists (" +
           std::to_string(c.emptyLists) + " empty, " + std::to_string(c.hugeLists) + " of " +
           std::to_string(kHugeList) + ")";
}

}  // namespace

// Sends two streams, each to an instance of its own. The first has no expected log; the second,
// sent only to a module with scripting, is checked callback by callback.
void ValidateMidi(ValidateContext& context) {
    PluginModule* module = context.module();
    if (!module) return;
    const ValidateFeatures features = context.features();
    const long total = context.options().midiEvents;
    {
        StreamCounts counts;
        ValidateInstance instance(context, *module, kRate, kBlock);
        if (!instance.ok()) return;
        // With scripting the events are split over both streams; 1001 become 500 here and 501
        // below.
        if (!SendStream(context, instance, features.scripting ? total / 2 : total, nullptr, counts,
                        "MIDI stream without scripts of the folder"))
            return;
        context.Figure("without folder scripts: " + CountsText(counts));
    }
    if (!features.scripting) {
        context.Figure("callbacks not checked: " + features.noScriptingReason);
        return;
    }
    const std::string logPath = context.environment().MarkerPath("midi-callbacks.log");
    // Has to be in the folder before the instance is made, because scripts run at instantiation.
    context.environment().InstallScript("validation_midi_log.lua", LogScript(logPath));
    ExpectedLog expected;
    StreamCounts counts;
    {
        ValidateInstance instance(context, *module, kRate, kBlock);
        if (!instance.ok()) return;
        // The result is kept rather than acted on at once, so the flush request goes out even
        // after a failed block.
        const bool sent = SendStream(context, instance, total - total / 2, &expected, counts,
                                     "MIDI stream into the logging script");
        ValidateEvents flush;
        // 0xBF is a controller change on channel 16, the one the script answers by flushing. It
        // also goes to the expected log as a cc and a cc127 line, so there is something to compare
        // even if no other event calls back.
        flush.AddMidi(0, 0xBF, kFlushController, 127);
        expected.Midi(0xBF, kFlushController, 127, "the final flush request");
        flush.Send(instance.effect());
        if (!sent) return;
    }
    context.environment().ClearScripts();
    // The log is read only once the instance has been destroyed at the end of the scope above.
    CompareLog(context, logPath, expected);
    context.Figure("into the logging script: " + CountsText(counts) + ", " +
                   std::to_string(expected.lines().size()) + " callbacks compared");
}

}  // namespace host
