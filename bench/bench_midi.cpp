// What processEvents costs the host's MIDI thread with scripts: a short callback, a callback
// that never returns (stopped by its budget), and a script lock held by another thread (the
// wait is bounded by the same budget). "of budget" is the time per call over the budget.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <lua.hpp>

#include "support/FakeEffect.h"
#include "support/FakeMIDIHelper.h"

namespace {

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// An engine without folder scripts (every folder points nowhere), then the given script.
struct Engine {
    explicit Engine(const char* script) : midi(&effect) {
        for (const char* name : {"XDG_DATA_HOME", "SORAVEL_LOCAL_DATA", "SORAVEL_SYSTEM_DATA",
                                 "SORAVEL_BUNDLE"})
            setenv(name, "/nonexistent", 1);
        lua_State* L = midi.LuaInit();
        std::lock_guard<Wz::CriticalRegion> hold(midi.ScriptLock());
        if (!L || luaL_dostring(L, script) != 0) std::fprintf(stderr, "bench_midi: no script\n");
    }
    testsupport::FakeEffect effect{HostCallback};
    testsupport::FakeEngine midi;
};

// One note-on as a host lays out its list.
struct OneNote {
    OneNote() {
        note.type = kVstMidiType;
        note.byteSize = sizeof note;
        note.midiData[0] = char(0x90);
        note.midiData[1] = 60;
        note.midiData[2] = 100;
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&note);
    }
    VstMidiEvent note{};
    VstEvents list{};
};

// Calls processEvents as long as the benchmark wants, and sets "of budget".
void RunProcessEvents(benchmark::State& state, Engine& engine) {
    OneNote note;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) engine.midi.HandleVstEvents(&note.list);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["of budget"] = elapsed.count() / double(state.iterations()) /
                                  double(Wz::kProcessEventsBudget.nanoseconds);
}

void BM_ProcessEventsShortCallback(benchmark::State& state) {
    Engine engine("count = 0 requestAllNoteOn(function() count = count + 1 end)");
    RunProcessEvents(state, engine);
}
BENCHMARK(BM_ProcessEventsShortCallback)->UseRealTime();

void BM_ProcessEventsEndlessCallback(benchmark::State& state) {
    Engine engine("requestAllNoteOn(function() while true do end end)");
    RunProcessEvents(state, engine);
}
BENCHMARK(BM_ProcessEventsEndlessCallback)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ProcessEventsWhileTheScriptsAreBusy(benchmark::State& state) {
    Engine engine("requestAllNoteOn(function() end)");
    std::atomic<bool> held{false}, release{false};
    std::thread busy([&] {
        std::lock_guard<Wz::CriticalRegion> hold(engine.midi.ScriptLock());
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::yield();
    RunProcessEvents(state, engine);
    release = true;
    busy.join();
}
BENCHMARK(BM_ProcessEventsWhileTheScriptsAreBusy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
