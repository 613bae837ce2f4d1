/*
 * Exchanges raw datagrams with a server under test over the loopback address. The constructor
 * binds one socket to a port the system picks, and send and receiveRaw both use it, so replies to
 * the sender's address arrive where receiveRaw waits.
 */
#include "support/UdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A new datagram socket bound to an ephemeral port of address; answers the port.
int BindEphemeral(int fd, uint32_t address) {
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(address);
    // sin_port is still 0 here, which asks the system to pick a free port; getsockname then tells
    // which.
    bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound);
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
}

}  // namespace

UdpPeer::UdpPeer() {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_port = BindEphemeral(m_fd, INADDR_LOOPBACK);
    // Bursts of replies (/getAll, notifications) must not be dropped by a small buffer.
    const int bytes = 1 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

UdpPeer::~UdpPeer() { close(m_fd); }

std::string UdpPeer::url() const { return "osc.udp://127.0.0.1:" + std::to_string(m_port); }

void UdpPeer::send(int toPort, const char* data, std::size_t size) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(toPort));
    sendto(m_fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<std::vector<char>> UdpPeer::receiveRaw(uint16_t* sourcePort,
                                                     std::chrono::milliseconds wait) const {
    pollfd ready{m_fd, POLLIN, 0};
    if (poll(&ready, 1, int(wait.count())) != 1) return std::nullopt;
    // No UDP datagram over IPv4 is larger than this, so none is cut short; an empty one answers an
    // empty vector, not nullopt.
    std::vector<char> data(65536);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t size =
        recvfrom(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (size < 0) return std::nullopt;
    data.resize(std::size_t(size));
    if (sourcePort) *sourcePort = ntohs(from.sin_port);
    return data;
}

// Binding to all addresses picks a port that is unused on each of them; closing the socket
// releases it for the caller to use.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int port = BindEphemeral(fd, INADDR_ANY);
    close(fd);
    return port;
}

}  // namespace testsupport
