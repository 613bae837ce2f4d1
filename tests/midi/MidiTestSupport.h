// Fixtures of the MIDI scripting tests: a small concrete effect and engine, a plug-in bundle
// with a default script of the test's choosing, host event lists, and Lua evaluation under
// the script lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vst/AEffect.h"
#include "support/FakeEffect.h"
#include "support/FakeMIDIHelper.h"
#include "support/TestSupport.h"

namespace miditest {

/// One program, the host the tests' callback log records.
class TestEffect : public testsupport::FakeEffect {
public:
    TestEffect();
};

using TestEngine = testsupport::FakeEngine;

/// A host's event list: MIDI events (3 bytes each) and, where asked, other entries.
class EventList {
public:
    EventList& Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames = 0);
    EventList& SysEx();
    EventList& Null();
    /// The list as a host hands it over; valid until the next change.
    VstEvents* Get();

private:
    struct Entry {
        VstMidiEvent midi{};
        VstMidiSysexEvent sysex{};
        bool isSysex = false;
        bool isNull = false;
    };
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<unsigned char> m_block;
    char m_dump[4] = {char(0xF0), 0x7D, 0x01, char(0xF7)};
};

/// Defines rec(...), which appends its arguments (joined by ",") to the global log.
extern const char* const kRecorder;

/// Runs code in the state under the script lock; answers its first result through
/// tostring, or "error: " and the message.
std::string Eval(Wz::LuaMIDIHelper& helper, const std::string& code);

/// The log entries joined by " ", and the log emptied.
std::string TakeLog(Wz::LuaMIDIHelper& helper);

/// Polls cond until it holds; false after a generous limit, so a fault fails instead of
/// hanging. Nothing is asserted about how long it took.
bool WaitFor(const std::function<bool()>& cond);

/// An isolated environment with a plug-in bundle whose Resources/midi.lua is given
/// (SORAVEL_BUNDLE points at it for the life of the fixture).
class ScriptingTest : public ::testing::Test {
protected:
    ScriptingTest();
    ~ScriptingTest() override;

    void SetDefaultScript(const std::string& text);
    /// Points SORAVEL_BUNDLE at a folder that does not exist.
    void RemoveBundle();
    std::string WriteUserScript(const std::string& name, const std::string& text);
    std::string WriteLocalScript(const std::string& name, const std::string& text);
    /// Constructs the effect and the engine and runs LuaInit.
    testsupport::FakeMIDIHelper& Start();
    /// Start() with kRecorder and text as the only user script.
    testsupport::FakeMIDIHelper& StartWith(const std::string& text);
    void Stop();

    testsupport::IsolatedEnvironment m_env;
    testsupport::TempDir m_bundleDir;
    std::unique_ptr<TestEffect> m_effect;
    std::unique_ptr<TestEngine> m_helper;

private:
    std::string m_savedBundle;
    bool m_hadBundle = false;
};

}  // namespace miditest
