// One outgoing OSC packet as the server and the scripts send it: a bundle with time tag 1
// (execute at once) holding exactly one message, built in a 1024-byte buffer and sent from
// a socket of its own. Each object is built and sent by one thread: the server task, the
// notification task or a script's thread.
#pragma once

#include <cstddef>

#include <ip/IpEndpointName.h>
#include <ip/UdpSocket.h>
#include <osc/OscOutboundPacketStream.h>

namespace Wz {

class OSCReply {
public:
    static constexpr std::size_t kBufferBytes = 1024;

    /// Begins the bundle and its message; osc::Exception when the path does not fit.
    explicit OSCReply(const char* path);
    OSCReply(const OSCReply&) = delete;
    OSCReply& operator=(const OSCReply&) = delete;

    /// The message's arguments are streamed in here.
    osc::OutboundPacketStream& Args() { return m_stream; }

    /// Ends the message and the bundle and sends them from a new socket, then closes it.
    void SendTo(const IpEndpointName& destination);
    /// The same through a socket already connected to the destination.
    void SendOn(UdpTransmitSocket& socket);

    /// The endpoint a reply URL names: ParseAddress on a 1024-byte copy, then the host
    /// resolved (address 0 when it does not resolve).
    static IpEndpointName Endpoint(const char* url);

private:
    void Finish();

    char m_buffer[kBufferBytes];
    osc::OutboundPacketStream m_stream;
};

}  // namespace Wz
