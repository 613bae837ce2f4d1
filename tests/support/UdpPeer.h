// A UDP socket on 127.0.0.1 with a port of its own, for talking to an OSC server as a
// remote client does; and a free port for a server to open.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int port() const { return m_port; }
    /// "osc.udp://127.0.0.1:PORT".
    std::string url() const;
    void send(int toPort, const char* data, std::size_t size) const;
    /// The next datagram, waiting up to `wait`; its source port into sourcePort when given.
    std::optional<std::vector<char>> receiveRaw(uint16_t* sourcePort,
                                                std::chrono::milliseconds wait) const;

private:
    int m_fd = -1;
    int m_port = 0;
};

/// An unused UDP port on this computer (bound once on every address and released).
int FreePort();

}  // namespace testsupport
