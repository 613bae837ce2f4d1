// Checks a received datagram's OSC structure before oscpack parses it. oscpack 1.1.0 trusts
// what it reads from the packet: a blob size or a text with unusual padding carries its
// parser outside the buffer (crashes found by the fuzzer), and a negative bundle element
// size makes it loop for ever. One stray packet from anyone on the network must neither
// take the host down nor stall the server.
#pragma once

#include <cstddef>

namespace Wz {

/// Any thread. Throws an osc::Exception naming the first fault; returns when every bundle,
/// element, address, type tag and argument lies within the packet.
void CheckOSCPacket(const char* data, std::size_t size);

}  // namespace Wz
