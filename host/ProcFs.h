// What this process holds, read from /proc: its threads, open descriptors, mapped files and
// bound UDP ports. The validation compares them before and after a module's life; the live
// run finds the port a plug-in opened.
#pragma once

#include <map>
#include <set>
#include <string>

namespace host::procfs {

/// Thread id → name (comm) of every thread of the process.
std::map<int, std::string> Threads();
/// Descriptor number → what it refers to (the link text of /proc/self/fd).
std::map<int, std::string> Descriptors();
/// Whether any mapping of the process is the file at this path (compared by device and
/// inode, so another path to the same file counts too).
bool IsMapped(const std::string& path);
/// Whether a UDP socket (IPv4 or IPv6) of this network namespace is bound to the port.
bool UdpPortBound(int port);
/// The local ports of the UDP sockets this process holds that receive from anyone (not
/// connected to one peer, as a socket that only sends replies is).
std::set<int> OwnReceivingUdpPorts();

/// "12 (name), 13 (name)" for the entries of `now` that `before` lacks.
std::string Added(const std::map<int, std::string>& before, const std::map<int, std::string>& now);

}  // namespace host::procfs
