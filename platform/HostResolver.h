// IPv4 look-ups for OSC addresses. Several server tasks and script threads resolve at
// once, so this never uses gethostbyname (neither thread-safe nor quick): numeric
// addresses are parsed directly and names go through getaddrinfo.
#pragma once

#include <cstdint>

namespace Wz {

/// Any thread. The host-order IPv4 address of a dotted-decimal text or a host name; 0 when
/// the name does not resolve. Blocks while a name is looked up.
uint32_t ResolveHost(const char* host);

/// Any thread. The host-order address of the local interface that packets to the given
/// host-order address leave from (a route look-up; nothing is sent); 0 when unreachable.
uint32_t LocalAddressFor(uint32_t remoteAddress, int remotePort);

}  // namespace Wz
