#include "platform/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace Wz {

uint32_t ResolveHost(const char* host) {
    in_addr numeric{};
    if (inet_pton(AF_INET, host, &numeric) == 1) return ntohl(numeric.s_addr);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    const uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

uint32_t LocalAddressFor(uint32_t remoteAddress, int remotePort) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(remoteAddress);
    // Connecting a datagram socket only picks the route, which does not depend on the port;
    // a reply URL without a port still needs a valid one here.
    remote.sin_port = htons(remotePort > 0 && remotePort < 65536 ? uint16_t(remotePort) : 9);
    uint32_t local = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
            local = ntohl(bound.sin_addr.s_addr);
    }
    close(fd);
    return local;
}

}  // namespace Wz
