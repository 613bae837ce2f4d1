/*
 * Reads Linux's /proc to tell which threads, descriptors, mapped files and UDP ports the process
 * has at this moment. Threads and descriptors come back as maps keyed by number, so that a
 * snapshot taken before some action can be compared with a later one through Added. Sockets are
 * tied to ports by inode, the one number that the descriptor links and the UDP tables share. A
 * folder or table that cannot be opened reads as empty rather than as an error.
 */
#include "host/ProcFs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace host::procfs {

namespace {

std::vector<int> NumericEntries(const char* folder) {
    std::vector<int> numbers;
    DIR* dir = opendir(folder);
    if (!dir) return numbers;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long n = std::strtol(entry->d_name, &end, 10);
        // Accepts a name only if it is a number to its last character, which drops "." and "..".
        if (end != entry->d_name && *end == '\0') numbers.push_back(int(n));
    }
    closedir(dir);
    return numbers;
}

// Gives an empty string when the file cannot be opened. A thread that ends between the listing and
// this read therefore keeps its entry, with an empty name.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// Calls `each(port, inode, connected)` for every socket of a /proc/net UDP table.
template <typename Each>
void ForEachUdpSocket(const char* table, Each each) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...";
        // local_address is HEXADDR:HEXPORT.
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        // The fields before the inode are read only to step over them; if the line is too short,
        // the inode ends up as 0.
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        const size_t colon = local.rfind(':'), remoteColon = remote.rfind(':');
        if (colon == std::string::npos || remoteColon == std::string::npos) continue;
        // A socket with no fixed peer has remote port 0. Ports are hexadecimal: a local field
        // ending in ":1F90" means port 8080.
        const bool connected = std::strtol(remote.c_str() + remoteColon + 1, nullptr, 16) != 0;
        each(int(std::strtol(local.c_str() + colon + 1, nullptr, 16)), inode, connected);
    }
}

bool PortInTable(const char* table, int port) {
    bool found = false;
    ForEachUdpSocket(table, [&](int p, unsigned long, bool) { found = found || p == port; });
    return found;
}

}  // namespace

std::map<int, std::string> Threads() {
    std::map<int, std::string> threads;
    for (int tid : NumericEntries("/proc/self/task"))
        threads[tid] = FirstLine("/proc/self/task/" + std::to_string(tid) + "/comm");
    return threads;
}

std::map<int, std::string> Descriptors() {
    std::map<int, std::string> descriptors;
    // The listing holds a descriptor of its own while it runs; it is gone when this returns
    // and is left out by reading its number first.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return descriptors;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and ".." as well as the descriptor that opendir itself holds.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        char target[512];
        const std::string link = "/proc/self/fd/" + std::string(entry->d_name);
        // readlink adds no terminator, so the string is built from the returned length. Targets
        // longer than 511 bytes are cut, and a link that cannot be read is shown as "?".
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        descriptors[int(fd)] = n > 0 ? std::string(target, size_t(n)) : std::string("?");
    }
    closedir(dir);
    return descriptors;
}

// Compares device and inode instead of path text, so a library mapped through a symbolic link or a
// relative path is still found. The file must still exist under this path, and one put in its
// place after mapping has another inode and does not match.
bool IsMapped(const std::string& path) {
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return false;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset dev(major:minor, hex) inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device;
        unsigned long inode = 0;
        fields >> address >> perms >> offset >> device >> inode;
        // Anonymous mappings have inode 0 and drop out here. Inodes are unique only within one
        // file system, hence the device check below.
        if (inode != file.st_ino) continue;
        const size_t colon = device.find(':');
        if (colon == std::string::npos) continue;
        const unsigned major = unsigned(std::strtoul(device.c_str(), nullptr, 16));
        const unsigned minor = unsigned(std::strtoul(device.c_str() + colon + 1, nullptr, 16));
        if (makedev(major, minor) == file.st_dev) return true;
    }
    return false;
}

// The tables cover the whole network namespace, so a port held by another process counts too. An
// IPv6 socket appears only in the udp6 table.
bool UdpPortBound(int port) {
    return PortInTable("/proc/self/net/udp", port) || PortInTable("/proc/self/net/udp6", port);
}

// Narrows the tables to this process: a descriptor link reads "socket:[12345]", and a table row
// with inode 12345 belongs to it. Connected sockets are left out, since they take datagrams only
// from their peer. A port found in both tables is listed once.
std::set<int> OwnReceivingUdpPorts() {
    std::set<std::string> sockets;
    for (const auto& [fd, target] : Descriptors())
        if (target.rfind("socket:[", 0) == 0) sockets.insert(target);
    std::set<int> ports;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"})
        ForEachUdpSocket(table, [&](int port, unsigned long inode, bool connected) {
            if (!connected && sockets.count("socket:[" + std::to_string(inode) + "]"))
                ports.insert(port);
        });
    return ports;
}

// Only the numbers are compared: an entry present in both maps is left out even if its text
// changed. With 3 before and 3 and 5 now, the result is "5 (name)"; with nothing new it is empty.
std::string Added(const std::map<int, std::string>& before,
                  const std::map<int, std::string>& now) {
    std::string text;
    for (const auto& [id, name] : now) {
        if (before.count(id)) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(id) + " (" + name + ")";
    }
    return text;
}

}  // namespace host::procfs
