/*
 * Builds what the MIDI tests run on: event lists laid out in memory as a host lays them out, an
 * effect with its engine, and script files in temporary folders. A test writes its scripts, calls
 * Start or StartWith, sends the events of an EventList to the engine and reads the outcome with
 * TakeLog or Eval. Eval holds the script lock while it uses the Lua state, so it can be called
 * while other threads run scripts. The fixture changes SORAVEL_BUNDLE for the whole process and
 * puts it back when it is destroyed.
 */
#include "midi/MidiTestSupport.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <lua.hpp>

#include "host/PluginLoader.h"

namespace miditest {

TestEffect::TestEffect() : FakeEffect(host::StandardHostCallback) {}

// ---- EventList ---------------------------------------------------------------------------

EventList& EventList::Midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames) {
    // Each entry has its own allocation, so its address stays the same when m_entries grows; Get
    // hands out pointers into these entries.
    auto e = std::make_unique<Entry>();
    e->midi.type = kVstMidiType;
    e->midi.byteSize = sizeof(VstMidiEvent);
    e->midi.deltaFrames = deltaFrames;
    // The bytes go in unmasked, which lets a test send data bytes above 127.
    e->midi.midiData[0] = char(status);
    e->midi.midiData[1] = char(data1);
    e->midi.midiData[2] = char(data2);
    m_entries.push_back(std::move(e));
    return *this;
}

EventList& EventList::SysEx() {
    auto e = std::make_unique<Entry>();
    e->isSysex = true;
    e->sysex.type = kVstSysExType;
    e->sysex.byteSize = sizeof(VstMidiSysexEvent);
    e->sysex.dumpBytes = sizeof(m_dump);
    e->sysex.sysexDump = m_dump;
    m_entries.push_back(std::move(e));
    return *this;
}

EventList& EventList::Null() {
    auto e = std::make_unique<Entry>();
    // The entry still counts in numEvents; Get writes a null pointer in its place.
    e->isNull = true;
    m_entries.push_back(std::move(e));
    return *this;
}

// Rebuilds the block on each call with room for one pointer more than there are entries: 40
// entries get 41 slots, the last left null.
VstEvents* EventList::Get() {
    // Hosts allocate the header followed by numEvents pointers.
    m_block.assign(offsetof(VstEvents, events) + (m_entries.size() + 1) * sizeof(VstEvent*), 0);
    auto* events = reinterpret_cast<VstEvents*>(m_block.data());
    events->numEvents = VstInt32(m_entries.size());
    VstEvent** list = events->events;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = *m_entries[i];
        list[i] = e.isNull    ? nullptr
                  : e.isSysex ? reinterpret_cast<VstEvent*>(&e.sysex)
                              : reinterpret_cast<VstEvent*>(&e.midi);
    }
    return events;
}

// ---- Lua -----------------------------------------------------------------------------------

const char* const kRecorder = R"lua(
log = {}
function rec(...)
    local parts = {}
    for i = 1, select('#', ...) do parts[i] = tostring(select(i, ...)) end
    log[#log + 1] = table.concat(parts, ",")
end
)lua";

std::string Eval(Wz::LuaMIDIHelper& helper, const std::string& code) {
    lua_State* L = helper.LuaInit();
    if (!L) return "error: no state";
    std::lock_guard<Wz::CriticalRegion> hold(helper.ScriptLock());
    const int top = lua_gettop(L);
    std::string answer;
    // If the code does not compile, the call is skipped. Either way the error value is then on top
    // of the stack.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        // An error value can be a table or nil, for which lua_tostring answers null.
        const char* message = lua_tostring(L, -1);
        answer = std::string("error: ") + (message ? message : "?");
    } else {
        lua_getglobal(L, "tostring");
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        // Copied before the stack is reset, because Lua may free the string once it is off the
        // stack. Code that returns nothing gives "nil", as the call asks for exactly one result.
        answer = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return answer;
}

// Needs kRecorder in the state: without the global log the answer is an error text.
std::string TakeLog(Wz::LuaMIDIHelper& helper) {
    return Eval(helper, "local text = table.concat(log, ' ') log = {} return text");
}

// Tests cond before the clock, so a condition that already holds returns without sleeping. The
// limit is checked between calls and cannot end a cond that blocks.
bool WaitFor(const std::function<bool()>& cond) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- Fixture -------------------------------------------------------------------------------

ScriptingTest::ScriptingTest() {
    // The text is copied because setenv below may invalidate the pointer. The flag tells a
    // variable that was unset from one that was empty.
    if (const char* saved = std::getenv("SORAVEL_BUNDLE")) {
        m_hadBundle = true;
        m_savedBundle = saved;
    }
    m_bundleDir.mkdir("Resources");
    setenv("SORAVEL_BUNDLE", m_bundleDir.path().c_str(), 1);
}

ScriptingTest::~ScriptingTest() {
    // The engine goes first, while the variable still points at the test's bundle.
    Stop();
    if (m_hadBundle)
        setenv("SORAVEL_BUNDLE", m_savedBundle.c_str(), 1);
    else
        unsetenv("SORAVEL_BUNDLE");
}

void ScriptingTest::SetDefaultScript(const std::string& text) {
    m_bundleDir.write("Resources/midi.lua", text);
}

void ScriptingTest::RemoveBundle() {
    setenv("SORAVEL_BUNDLE", (m_bundleDir.path() + "/absent").c_str(), 1);
}

std::string ScriptingTest::WriteUserScript(const std::string& name, const std::string& text) {
    const std::string path = m_env.userScripts() + "/" + name;
    // write takes a path relative to the environment's folder, so the folder and the slash are cut
    // off: with "/t/e", "/t/e/s/a.lua" becomes "s/a.lua".
    m_env.dir().write(path.substr(m_env.dir().path().size() + 1), text);
    return path;
}

std::string ScriptingTest::WriteLocalScript(const std::string& name, const std::string& text) {
    const std::string path = m_env.localScripts() + "/" + name;
    m_env.dir().write(path.substr(m_env.dir().path().size() + 1), text);
    return path;
}

// Call Stop before starting again: assigning m_effect destroys the old effect, to which a previous
// engine was given a pointer.
testsupport::FakeMIDIHelper& ScriptingTest::Start() {
    m_effect = std::make_unique<TestEffect>();
    m_helper = std::make_unique<TestEngine>(m_effect.get());
    EXPECT_NE(m_helper->LuaInit(), nullptr);
    return *m_helper;
}

testsupport::FakeMIDIHelper& ScriptingTest::StartWith(const std::string& text) {
    // The recorder comes first so that rec exists when text runs; line numbers in error messages
    // therefore include its lines.
    WriteUserScript("test.lua", std::string(kRecorder) + text);
    return Start();
}

void ScriptingTest::Stop() {
    // The engine was built on the effect, so it is destroyed first. A second call finds both
    // pointers empty and does nothing.
    m_helper.reset();
    m_effect.reset();
}

}  // namespace miditest
