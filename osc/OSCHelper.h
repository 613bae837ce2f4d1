// The instance's OSC remote control: the UDP server with its address space, change
// notifications to subscribers, the scripts' sendOSC and registered paths, and the
// DNS-SD publication of the open port.
//
// The effect owns this object as a member. Everything the two tasks touch lives in an
// OSCServer on the heap, so that a task which does not stop in time can be detached with
// its objects left alive (leaked) instead of having them freed under it.
#pragma once

#include <cstdint>

#include "midi/ScriptLibrary.h"

struct lua_State;
class OrnuAuBase;

namespace Wz {

class LuaMIDIHelper;
class OSCServer;

class OSCHelper {
public:
    /// The ring of pending change notifications (osc/SetParamQueue.h).
    class SetParamQueue;
    /// One parameter of a script-registered path: a received value v sets parameter
    /// `param` to scale × v + offset.
    struct RegisteredPathParam {
        int32_t param;
        float offset;
        float scale;
    };

    /// Interface thread (effect construction). Creates no task and opens no port. The
    /// effect and the MIDI helper outlive this object; the helper's states should have this
    /// server's ScriptFunctions.
    OSCHelper(OrnuAuBase* effect, LuaMIDIHelper* midi);
    /// Interface thread (effect destruction): DestroyTask, then detaches this server from
    /// the MIDI helper's scripts (waiting for a running one), then the tables.
    ~OSCHelper();
    OSCHelper(const OSCHelper&) = delete;
    OSCHelper& operator=(const OSCHelper&) = delete;

    // ---- Lifecycle (interface thread) -----------------------------------------------
    /// Starts the server and notification tasks; the port stays closed until SetPort.
    void CreateTask();
    /// Stops both tasks, waiting at most 10 s for each. Nothing happens without tasks.
    /// False when a task did not stop and was detached: it may still be inside a script
    /// call holding the MIDI helper's script lock, so the owner should keep (leak) what that
    /// task can reach rather than free it.
    bool DestroyTask();

    // ---- Port (any host thread: program changes and parameter 18) --------------------
    /// Reopens the socket on this port, also when it is unchanged.
    void SetPort(int port);
    /// Closes the socket; it stays closed until the next SetPort.
    void Disable();
    /// The requested port, 0 when disabled.
    int Port() const;
    /// The port of the open socket, 0 while none is open.
    int ActivePort() const;

    // ---- Notifications -----------------------------------------------------------------
    /// Any thread that sets the effect's parameters, the audio thread included: tests a
    /// flag, writes one ring slot and sets an event; never allocates or waits on the network.
    void NotifySetParam(int id, float value);

    // ---- Script side ---------------------------------------------------------------------
    /// The script functions of a server (sendOSC, registerOSCPathForParameter and
    /// registerOSCPathForParameterNormalized) for a script state; without a server (null)
    /// the paths' registration does nothing.
    static ScriptLibrary ScriptFunctions(OSCHelper* osc);
    /// Body of registerOSCPathForParameter(Normalized); the MIDI script's thread, under
    /// the script lock (takes the table lock inside it). Raises Lua errors for bad
    /// parameter references.
    void RegisterOSCPathForParameter(lua_State* L, bool normalized);
    /// Body of sendOSC in the MIDI and GUI script states; any script thread, no lock
    /// taken. Sends one message; returns no results.
    static int LuaSendOSC(lua_State* L);

    /// Splits a reply URL ("osc.udp://host:port/…" or "host:port") in place: answers the
    /// host text and sets port, -1 when the text names none.
    static char* ParseAddress(char* text, int& port);

private:
    static int LuaRegisterPath(lua_State* L);
    static int LuaRegisterNormalizedPath(lua_State* L);

    OrnuAuBase* m_effect;   // not owned
    LuaMIDIHelper* m_midi;  // not owned; may be null
    OSCServer* m_server;    // null once it had to be leaked to a detached task
};

}  // namespace Wz
