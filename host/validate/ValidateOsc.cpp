/*
 * Encodes OSC messages into byte vectors and sends each as one datagram, through a socket held
 * from construction to destruction.
 */
#include "host/validate/ValidateOsc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstring>

namespace host {

namespace {

// OSC strings are zero-terminated and padded to a multiple of four bytes.
void AppendString(std::vector<uint8_t>& packet, const std::string& text) {
    packet.insert(packet.end(), text.begin(), text.end());
    // One to four zeros, never none, so the terminator is there even when the length is a multiple
    // of four: "/set" gets four and ",if" one.
    const size_t padding = 4 - text.size() % 4;
    packet.insert(packet.end(), padding, 0);
}

void AppendBigEndian(std::vector<uint8_t>& packet, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) packet.push_back(uint8_t(word >> shift));
}

}  // namespace

ValidateOscClient::ValidateOscClient() : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

ValidateOscClient::~ValidateOscClient() {
    if (m_socket >= 0) close(m_socket);
}

bool ValidateOscClient::Send(int port, const std::vector<uint8_t>& packet) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True means the whole packet was handed to the system, not that anyone received it; without a
    // socket the call fails and gives false.
    return sendto(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == ssize_t(packet.size());
}

// Makes 20 bytes: 8 for the address, 4 for the type tags and 4 for each argument.
std::vector<uint8_t> ValidateOscClient::SetMessage(int32_t id, float value) {
    std::vector<uint8_t> packet;
    AppendString(packet, "/set");
    AppendString(packet, ",if");
    AppendBigEndian(packet, uint32_t(id));
    AppendBigEndian(packet, std::bit_cast<uint32_t>(value));
    return packet;
}

}  // namespace host
