#include "platform/Bundle.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace Wz {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadableDirectory(const std::string& path) {
    return IsDirectory(path) && access(path.c_str(), R_OK | X_OK) == 0;
}

// dladdr answers the name the module was opened by, which may be relative to the working
// folder of that moment; make it absolute while it still resolves.
std::string LoadedModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadedModuleFolder), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    std::string file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace

Bundle::Bundle(std::string path) : m_path(std::move(path)) {
    const std::string resources = (m_path == "/" ? "" : m_path) + "/Resources";
    m_resources = IsDirectory(resources) ? resources : m_path;
}

std::unique_ptr<Bundle> Bundle::Plugin() {
    if (const char* forced = std::getenv("SORAVEL_BUNDLE"); forced && *forced)
        return FromPath(forced);
    const std::string folder = LoadedModuleFolder();
    if (folder.empty() || !IsDirectory((folder == "/" ? "" : folder) + "/Resources"))
        return nullptr;
    return FromPath(folder);
}

std::unique_ptr<Bundle> Bundle::FromPath(const std::string& dir) {
    if (dir.empty() || !IsReadableDirectory(dir)) return nullptr;
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::unique_ptr<Bundle>(new Bundle(std::move(path)));
}

std::optional<std::string> Bundle::ResourcePath(const std::string& name) const {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return std::nullopt;
    std::string path = m_resources + "/" + name;
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return path;
}

bool Bundle::ReadResource(const std::string& name, std::vector<char>& out) const {
    const auto path = ResourcePath(name);
    if (!path) {
        out.clear();
        return false;
    }
    return ReadWholeFile(*path, out);
}

bool ReadWholeFile(const std::string& path, std::vector<char>& out) {
    out.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        try {
            // One byte more than the size, so the read that sees the end needs no growth.
            out.resize(size_t(st.st_size) + 1);
            size_t done = 0;
            ok = true;
            // The file may change size under us: read until end of file either way.
            for (;;) {
                if (done == out.size()) out.resize(out.size() + 4096);
                const ssize_t n = read(fd, out.data() + done, out.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    ok = false;
                    break;
                }
                if (n == 0) break;
                done += size_t(n);
            }
            out.resize(ok ? done : 0);
        } catch (const std::exception&) {  // bad_alloc, or length_error for an absurd size
            out.clear();
            out.shrink_to_fit();
            ok = false;
        }
    }
    close(fd);
    return ok;
}

}  // namespace Wz
