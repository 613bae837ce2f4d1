// The server's address space: every built-in address with its arguments and reply, and the
// script-registered paths, which are looked at first and so can replace a built-in one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include <lua.hpp>

#include "adaptor/OrnuAuBase.h"
#include "midi/LuaMIDIHelper.h"
#include "osc/OSCReply.h"
#include "osc/OSCServer.h"
#include "platform/HostResolver.h"

namespace Wz {

namespace {

constexpr int kCallResults = 16;
constexpr std::size_t kMaxNameBytes = 255;
// Each entry holds an endpoint and a path of up to a datagram's size: without a limit any
// peer could fill the host's memory with subscriptions.
constexpr std::size_t kMaxSubscriptions = 256;

int32_t CheckedId(osc::int32 id, const char* outOfRange) {
    // Unsigned, so that negative ids are out of range too.
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kNumParams))
        throw osc::Exception(outOfRange);
    return id;
}


// A subscription whose path no notification can carry would be accepted and never heard
// from: it is refused with the error that building the notification raises.
void CheckNotificationFits(const char* path) {
    OSCReply notification(path);
    notification.Args() << osc::int32(0) << 0.0f << osc::EndMessage << osc::EndBundle;
}

// 127 × velocity cut toward zero, low 8 bits. A value whose product does not fit an
// integer (NaN, infinities, huge numbers from the network) has no such bits: it gives 0.
uint8_t VelocityByte(float velocity) {
    const float scaled = 127.0f * velocity;
    if (!(std::fabs(scaled) < 2147483648.0f)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

// Puts the stack back as it was however a script call ends (also the error value and the
// 16 results).
struct LuaStackScope {
    lua_State* L;
    int top;
    explicit LuaStackScope(lua_State* state) : L(state), top(lua_gettop(state)) {}
    ~LuaStackScope() { lua_settop(L, top); }
};

void PushArgument(lua_State* L, const osc::ReceivedMessageArgument& arg) {
    switch (arg.TypeTag()) {
        case osc::TRUE_TYPE_TAG: lua_pushboolean(L, 1); break;
        case osc::FALSE_TYPE_TAG: lua_pushboolean(L, 0); break;
        case osc::FLOAT_TYPE_TAG: lua_pushnumber(L, arg.AsFloatUnchecked()); break;
        case osc::DOUBLE_TYPE_TAG: lua_pushnumber(L, arg.AsDoubleUnchecked()); break;
        case osc::INT32_TYPE_TAG: lua_pushnumber(L, arg.AsInt32Unchecked()); break;
        case osc::INT64_TYPE_TAG: {
            const int64_t v = arg.AsInt64Unchecked();
            lua_pushnumber(L, double(int32_t(v >> 32)) * 4294967296.0 + double(uint32_t(v)));
            break;
        }
        case osc::STRING_TYPE_TAG: lua_pushstring(L, arg.AsStringUnchecked()); break;
        case osc::NIL_TYPE_TAG: lua_pushnil(L); break;
        default: throw osc::Exception("unhandled argument type to exec");
    }
}

}  // namespace

const OSCServer::Route OSCServer::kRoutes[] = {
    {"/ping", &OSCServer::OnPing},
    {"/set", &OSCServer::OnSet},
    {"/get", &OSCServer::OnGet},
    {"/getAll", &OSCServer::OnGetAll},
    {"/getAllRegistered", &OSCServer::OnGetAllRegistered},
    {"/getNumParameters", &OSCServer::OnGetNumParameters},
    {"/isParameterUsed", &OSCServer::OnIsParameterUsed},
    {"/getInfo", &OSCServer::OnGetInfo},
    {"/registerUpdate", &OSCServer::OnRegisterUpdate},
    {"/unregisterUpdate", &OSCServer::OnUnregisterUpdate},
    {"/exec", &OSCServer::OnExec},
    {"/call", &OSCServer::OnCall},
    {"/startNote", &OSCServer::OnStartNote},
    {"/stopNote", &OSCServer::OnStopNote},
};

std::vector<std::string> OSCServer::BuiltInAddresses() {
    std::vector<std::string> addresses;
    for (const Route& route : kRoutes) addresses.emplace_back(route.address);
    return addresses;
}

bool OSCServer::isParameterUsed(int) { return true; }

void OSCServer::ProcessMessage(const osc::ReceivedMessage& m, const IpEndpointName& remote) {
    try {
        if (ApplyRegisteredPath(m)) return;
        for (const Route& route : kRoutes) {
            if (std::strcmp(m.AddressPattern(), route.address) == 0) {
                (this->*route.handler)(m);
                return;
            }
        }
        ProcessMessage(std::string(m.AddressPattern()), m, remote);
    } catch (const std::exception& e) {
        // Besides oscpack's and the table's errors this takes failures to send a reply
        // (an unreachable reply URL): they concern this message only, so the socket stays
        // open for everyone else.
        std::printf("error while parsing message: %s: %s\n", m.AddressPattern(), e.what());
        std::fflush(stdout);
    }
}

void OSCServer::ProcessMessage(const std::string&, const osc::ReceivedMessage&,
                               const IpEndpointName&) {}

bool OSCServer::ApplyRegisteredPath(const osc::ReceivedMessage& m) {
    std::vector<std::vector<RegisteredPathParam>> lists;
    {
        std::lock_guard<CriticalRegion> lock(m_tableLock);
        const auto [first, last] = m_registeredPaths.equal_range(std::string_view(m.AddressPattern()));
        if (first == last) return false;
        for (auto it = first; it != last; ++it) lists.push_back(it->second);
    }
    // Every value is read and mapped before any is applied, so a message with a missing,
    // wrongly typed or refused value changes nothing. The mapped value is the one checked:
    // a normalised path's scale can take a finite value beyond the float range.
    std::vector<float> received(lists.front().size());
    osc::ReceivedMessageArgumentStream args = m.ArgumentStream();
    for (float& value : received) args >> value;
    args >> osc::EndMessage;
    std::vector<std::pair<int32_t, float>> stores;
    for (const auto& list : lists)
        for (std::size_t i = 0; i < received.size(); ++i) {
            const float value = list[i].scale * received[i] + list[i].offset;
            if (!OrnuAuBase::Accepts(ParameterSource::OscPath, value))
                throw osc::Exception("parameter value not finite");
            stores.emplace_back(list[i].param, value);
        }
    for (const auto& [param, value] : stores)
        m_effect->ChangeParameter(param, value, ParameterSource::OscPath);
    return true;
}

bool OSCServer::AddRegisteredPath(const char* path, std::vector<RegisteredPathParam> list) {
    std::lock_guard<CriticalRegion> lock(m_tableLock);
    const auto earlier = m_registeredPaths.find(std::string_view(path));
    if (earlier != m_registeredPaths.end() && earlier->second.size() != list.size()) return false;
    // A further entry: earlier registrations of the path stay and each applies its own list.
    m_registeredPaths.emplace(path, std::move(list));
    return true;
}

void OSCServer::OnPing(const osc::ReceivedMessage& m) {
    const char* url;
    const char* path;
    m.ArgumentStream() >> url >> path >> osc::EndMessage;
    const IpEndpointName to = OSCReply::Endpoint(url);
    // The interface a reply to that host leaves from, found on a socket of its own: asking
    // the listening socket would connect it to the peer for a moment and drop what others
    // send meanwhile.
    const IpEndpointName local(static_cast<unsigned long>(LocalAddressFor(to.address, to.port)),
                               m_activePort.load(std::memory_order_relaxed));
    char address[IpEndpointName::ADDRESS_AND_PORT_STRING_LENGTH];
    local.AddressAndPortAsString(address);
    const std::string serverURL = std::string("osc.udp://") + address;
    OSCReply reply(path);
    reply.Args() << serverURL.c_str() << ProductText();
    reply.SendTo(to);
}

void OSCServer::OnSet(const osc::ReceivedMessage& m) {
    osc::int32 id;
    float value;
    m.ArgumentStream() >> id >> value >> osc::EndMessage;
    const int32_t param = CheckedId(id, "parameter id out of range in set");
    if (!m_effect->ChangeParameter(param, value, ParameterSource::OscSet))
        throw osc::Exception("parameter value not finite in set");
}

void OSCServer::OnGet(const osc::ReceivedMessage& m) {
    osc::int32 id;
    const char* url;
    const char* path;
    m.ArgumentStream() >> id >> url >> path >> osc::EndMessage;
    CheckedId(id, "parameter id out of range in get");
    OSCReply reply(path);
    reply.Args() << id << m_effect->GetCurrentProgram()->GetParameter(id);
    reply.SendTo(OSCReply::Endpoint(url));
}

void OSCServer::OnGetAll(const osc::ReceivedMessage& m) {
    const char* url;
    const char* path;
    m.ArgumentStream() >> url >> path >> osc::EndMessage;
    UdpTransmitSocket socket(OSCReply::Endpoint(url));
    const OrnuProgram* program = m_effect->GetCurrentProgram();
    for (int id = 0; id < kNumParams; ++id) {
        if (!isParameterUsed(id)) continue;
        OSCReply reply(path);
        reply.Args() << osc::int32(id) << program->GetParameter(id);
        reply.SendOn(socket);
    }
}

void OSCServer::OnGetAllRegistered(const osc::ReceivedMessage& m) {
    m.ArgumentStream() >> osc::EndMessage;
    std::vector<std::pair<int32_t, Subscriber>> entries;
    {
        std::lock_guard<CriticalRegion> lock(m_tableLock);
        entries.assign(m_subscribers.begin(), m_subscribers.end());
    }
    const OrnuProgram* program = m_effect->GetCurrentProgram();
    for (const auto& [id, subscriber] : entries) {
        OSCReply reply(subscriber.path.c_str());
        reply.Args() << osc::int32(id) << program->GetParameter(id);
        reply.SendTo(subscriber.endpoint);
    }
}

void OSCServer::OnGetNumParameters(const osc::ReceivedMessage& m) {
    const char* url;
    const char* path;
    m.ArgumentStream() >> url >> path >> osc::EndMessage;
    OSCReply reply(path);
    reply.Args() << osc::int32(kNumParams);
    reply.SendTo(OSCReply::Endpoint(url));
}

void OSCServer::OnIsParameterUsed(const osc::ReceivedMessage& m) {
    osc::int32 id;
    const char* url;
    const char* path;
    m.ArgumentStream() >> id >> url >> path >> osc::EndMessage;
    CheckedId(id, "parameter id out of range in isParameterUsed");
    OSCReply reply(path);
    reply.Args() << id << isParameterUsed(id);
    reply.SendTo(OSCReply::Endpoint(url));
}

void OSCServer::OnGetInfo(const osc::ReceivedMessage& m) {
    osc::int32 id;
    const char* url;
    const char* path;
    m.ArgumentStream() >> id >> url >> path >> osc::EndMessage;
    CheckedId(id, "parameter id out of range in getInfo");
    if (!isParameterUsed(id)) throw osc::Exception("parameter id is unused");
    const ParamInfo& info = m_effect->ParamInfos()[size_t(id)];
    const std::string name(info.name, strnlen(info.name, kMaxNameBytes));
    OSCReply reply(path);
    reply.Args() << id << info.minValue << info.maxValue << info.defaultValue << name.c_str()
                 << osc::int32(info.unit);
    reply.SendTo(OSCReply::Endpoint(url));
}

void OSCServer::OnRegisterUpdate(const osc::ReceivedMessage& m) { ChangeSubscription(m, true); }

void OSCServer::OnUnregisterUpdate(const osc::ReceivedMessage& m) { ChangeSubscription(m, false); }

void OSCServer::ChangeSubscription(const osc::ReceivedMessage& m, bool subscribe) {
    osc::int32 id;
    const char* url;
    const char* path;
    m.ArgumentStream() >> id >> url >> path >> osc::EndMessage;
    CheckedId(id, "parameter id out of range in registerUpdate");
    if (subscribe) CheckNotificationFits(path);
    const IpEndpointName endpoint = OSCReply::Endpoint(url);

    std::lock_guard<CriticalRegion> lock(m_tableLock);
    const auto [first, last] = m_subscribers.equal_range(id);
    auto same = first;
    while (same != last && !(same->second.endpoint == endpoint && same->second.path == path))
        ++same;
    if (subscribe) {
        if (same == last) {
            if (m_subscribers.size() >= kMaxSubscriptions)
                throw osc::Exception("too many subscriptions in registerUpdate");
            m_subscribers.emplace(id, Subscriber{endpoint, path});
        }
        m_subscribed[id].store(true, std::memory_order_relaxed);
    } else {
        if (same != last) m_subscribers.erase(same);
        if (m_subscribers.count(id) == 0) m_subscribed[id].store(false, std::memory_order_relaxed);
    }
}

void OSCServer::OnExec(const osc::ReceivedMessage& m) { CallScript(m, false); }

void OSCServer::OnCall(const osc::ReceivedMessage& m) { CallScript(m, true); }

void OSCServer::CallScript(const osc::ReceivedMessage& m, bool withReply) {
    if (m_midi == nullptr) throw osc::Exception("no Lua support from OSC");
    auto arg = m.ArgumentsBegin();
    const auto end = m.ArgumentsEnd();
    auto nextString = [&] {
        if (arg == end) throw osc::MissingArgumentException();
        return (arg++)->AsString();
    };
    const char* name = nextString();
    const char* path = nullptr;
    IpEndpointName to;
    if (withReply) {
        const char* url = nextString();
        path = nextString();
        // Resolved before entering the script, so that no name look-up holds the script lock.
        to = OSCReply::Endpoint(url);
    }
    int nargs = 0;
    for (auto rest = arg; rest != end; ++rest) ++nargs;

    if (m_midi->ShuttingDown()) throw osc::Exception("failed to exec function");
    if (m_midi->LuaInit() == nullptr) throw osc::Exception("no Lua support from OSC");

    std::optional<OSCReply> reply;
    {
        std::lock_guard<CriticalRegion> scriptLock(m_midi->ScriptLock());
        LuaMIDIHelper::ScriptEntry entry(*m_midi, withReply ? kCallBudget : kExecBudget, name);
        lua_State* L = entry.State();  // null: closed meanwhile by the effect's destruction
        if (L == nullptr) throw osc::Exception("failed to exec function");
        LuaStackScope stack(L);
        // A packet may carry thousands of argument tags without data.
        if (!lua_checkstack(L, nargs + kCallResults + 1))
            throw osc::Exception("failed to exec function");
        // A raw look-up: a script's metatable on the globals (a strict mode that raises on
        // unknown names) must not run outside a protected call for a name from the network.
        lua_pushstring(L, name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        // Only the scripts' own functions: the libraries' dofile, loadstring, require … would
        // let any peer read or run files.
        if (!LuaMIDIHelper::IsRemoteCallable(L, -1, name))
            throw osc::Exception("failed to exec function");
        for (; arg != end; ++arg) PushArgument(L, *arg);
        if (entry.Call(nargs, withReply ? kCallResults : 0) != 0)
            throw osc::Exception("failed to exec function");
        if (!withReply) return;

        reply.emplace(path);
        const int first = lua_gettop(L) - kCallResults + 1;
        for (int index = first; index < first + kCallResults && !lua_isnil(L, index); ++index) {
            if (lua_isnumber(L, index))
                reply->Args() << float(lua_tonumber(L, index));
            else if (lua_type(L, index) == LUA_TSTRING)
                reply->Args() << lua_tostring(L, index);
            else
                throw osc::Exception("unhandled argument type return from call");
        }
    }
    reply->SendTo(to);
}

void OSCServer::OnStartNote(const osc::ReceivedMessage& m) { PlayNote(m, true); }

void OSCServer::OnStopNote(const osc::ReceivedMessage& m) { PlayNote(m, false); }

void OSCServer::PlayNote(const osc::ReceivedMessage& m, bool on) {
    osc::int32 note;
    float velocity;
    m.ArgumentStream() >> note >> velocity >> osc::EndMessage;
    if (m_midi == nullptr) throw osc::Exception("no Lua support from OSC");
    // Channel index 1 reaches the scripts as channel 2. A velocity of 0 stays a note-on.
    constexpr int kChannel = 1;
    const uint8_t noteByte = static_cast<uint8_t>(note & 0xFF);
    std::lock_guard<CriticalRegion> scriptLock(m_midi->ScriptLock());
    LuaMIDIHelper::ScriptEntry entry(*m_midi, on ? kStartNoteBudget : kStopNoteBudget);
    if (on)
        m_midi->HandleNoteOn(kChannel, noteByte, VelocityByte(velocity), 0);
    else
        m_midi->HandleNoteOff(kChannel, noteByte, VelocityByte(velocity), 0);
}

}  // namespace Wz
