#include "osc/OSCHelper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "midi/LuaMIDIHelper.h"
#include "osc/OSCServer.h"

namespace Wz {

OSCHelper::OSCHelper(OrnuAuBase* effect, LuaMIDIHelper* midi)
    : m_effect(effect), m_midi(midi), m_server(new OSCServer(effect, midi)) {}

OSCHelper::~OSCHelper() {
    // The tasks first, within their bounded wait: a remote call stuck in a C function holds
    // the script lock, and waiting for that lock first would leave the task running
    // unnoticed (no time-out reported, the module not kept loaded under it).
    const bool stopped = m_server == nullptr || m_server->DestroyTask();
    // Then the scripts let go of this object (under the script lock, so after any script
    // in progress): none may register a path on a server that is about to go.
    if (m_midi != nullptr) m_midi->DetachLibrary(this);
    // A task that did not stop still uses the server: it is left to that task for good.
    if (stopped) delete m_server;
}

void OSCHelper::CreateTask() {
    if (m_server != nullptr) m_server->CreateTask();
}

bool OSCHelper::DestroyTask() {
    if (m_server == nullptr || m_server->DestroyTask()) return true;
    // A task that did not stop still uses the server: it is left to that task for good.
    m_server = nullptr;
    return false;
}

void OSCHelper::SetPort(int port) {
    if (m_server != nullptr) m_server->SetPort(port);
}

void OSCHelper::Disable() {
    if (m_server != nullptr) m_server->Disable();
}

int OSCHelper::Port() const { return m_server != nullptr ? m_server->Port() : 0; }

int OSCHelper::ActivePort() const { return m_server != nullptr ? m_server->ActivePort() : 0; }

void OSCHelper::NotifySetParam(int id, float value) {
    if (m_server != nullptr) m_server->NotifySetParam(id, value);
}

char* OSCHelper::ParseAddress(char* text, int& port) {
    static constexpr char kScheme[] = "osc.udp://";
    if (std::strncmp(text, kScheme, sizeof kScheme - 1) == 0) text += sizeof kScheme - 1;
    port = -1;
    if (char* colon = std::strchr(text, ':')) {
        // Read as "%d" would, up to the first character that is not part of the number (a
        // trailing path is ignored), but without its undefined result on overflow.
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(colon + 1, &end, 10);
        if (end != colon + 1 && errno == 0 && value >= INT_MIN && value <= INT_MAX)
            port = int(value);
        *colon = 0;
    }
    return text;
}

}  // namespace Wz
