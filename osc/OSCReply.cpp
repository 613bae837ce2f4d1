/*
 * Builds a packet in stages: the constructor opens bundle and message, the caller streams the
 * arguments, and either send closes both before transmitting. An object is therefore good for one
 * send.
 */
#include "osc/OSCReply.h"

#include <cstring>

#include "osc/OSCHelper.h"
#include "platform/HostResolver.h"

namespace Wz {

OSCReply::OSCReply(const char* path) : m_stream(m_buffer, kBufferBytes) {
    m_stream << osc::BeginBundle(1) << osc::BeginMessage(path);
}

void OSCReply::Finish() { m_stream << osc::EndMessage << osc::EndBundle; }

void OSCReply::SendTo(const IpEndpointName& destination) {
    Finish();
    UdpTransmitSocket socket(destination);
    socket.Send(m_stream.Data(), m_stream.Size());
}

void OSCReply::SendOn(UdpTransmitSocket& socket) {
    Finish();
    socket.Send(m_stream.Data(), m_stream.Size());
}

IpEndpointName OSCReply::Endpoint(const char* url) {
    char text[kBufferBytes];
    // strncpy leaves no terminator when the URL fills the buffer, hence the zero below.
    std::strncpy(text, url, sizeof text - 1);
    text[sizeof text - 1] = 0;
    int port = -1;
    const char* host = OSCHelper::ParseAddress(text, port);
    return IpEndpointName(static_cast<unsigned long>(ResolveHost(host)), port);
}

}  // namespace Wz
