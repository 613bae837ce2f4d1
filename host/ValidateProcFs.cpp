/*
 * Answers questions about the running process by parsing the text files under /proc: its threads,
 * its descriptors, whether a file is mapped and whether a UDP port is bound. Threads() and
 * Descriptors() return snapshots keyed by number, and Added() compares two of them to name what
 * appeared in between. Nothing is cached, and a source that cannot be opened gives an empty or
 * false answer rather than an error.
 */
#include "host/ValidateProcFs.h"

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
        // The number must use up the whole name, which leaves out "." and ".." as well as a name
        // like "12a".
        if (end != entry->d_name && *end == '\0') numbers.push_back(int(n));
    }
    closedir(dir);
    return numbers;
}

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // A thread can end after it was listed; its file is then gone, the line stays empty and the id
    // is kept with an empty name.
    std::getline(in, line);
    return line;
}

bool PortInTable(const char* table, int port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // "  sl  local_address rem_address ...": local_address is HEXADDR:HEXPORT.
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        const size_t colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        // The port is hexadecimal: "00000000:4E20" compares as 20000.
        if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) return true;
    }
    return false;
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
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        char target[512];
        const std::string link = "/proc/self/fd/" + std::string(entry->d_name);
        // readlink does not terminate the text, so the string is built from the length n. A target
        // longer than 511 bytes is cut, and a failed call is recorded as "?".
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        descriptors[int(fd)] = n > 0 ? std::string(target, size_t(n)) : std::string("?");
    }
    closedir(dir);
    return descriptors;
}

// Compares device and inode instead of names, so a file reached through a symbolic link or another
// path still matches. A path that stat cannot resolve counts as not mapped.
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
        // Inode numbers are unique only within one device, so a match here still needs the device
        // comparison below.
        if (inode != file.st_ino) continue;
        const size_t colon = device.find(':');
        if (colon == std::string::npos) continue;
        // strtoul stops at the colon, so "08:01" gives major 8 here and minor 1 from the text
        // after it.
        const unsigned major = unsigned(std::strtoul(device.c_str(), nullptr, 16));
        const unsigned minor = unsigned(std::strtoul(device.c_str() + colon + 1, nullptr, 16));
        if (makedev(major, minor) == file.st_dev) return true;
    }
    return false;
}

bool UdpPortBound(int port) {
    // The kernel lists IPv4 and IPv6 sockets in separate tables; a port found in either one counts
    // as bound.
    return PortInTable("/proc/self/net/udp", port) || PortInTable("/proc/self/net/udp6", port);
}

std::string Added(const std::map<int, std::string>& before,
                  const std::map<int, std::string>& now) {
    std::string text;
    for (const auto& [id, name] : now) {
        // Only the ids are compared: with 1 and 4 now and 1 before, the text is "4 (name)".
        // Entries that have disappeared are not mentioned.
        if (before.count(id)) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(id) + " (" + name + ")";
    }
    return text;
}

}  // namespace host::procfs
