#include "platform/PreferenceStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/Folders.h"
#include "platform/ReportOnce.h"

namespace Wz {
namespace {

using nlohmann::json;

constexpr const char* kFileName = "com.brannoch.soravel.json";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Closes now and reports whether close succeeded (it can report a deferred write error).
    bool closeChecked() {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

private:
    int m_fd;
};

enum class FileState {
    Absent,
    Valid,
    Malformed,  // a regular file that cannot be read or does not hold a JSON object
    NotAFile,   // a folder, a FIFO …, or a path that cannot be looked at: left alone
};

struct LoadedFile {
    FileState state = FileState::Absent;
    json document = json::object();
    std::string problem;  // what is wrong, for Malformed and NotAFile: "is not …"
};

// strerror is not thread-safe; preferences are read from any thread.
std::string ErrorText(int error) {
    return "cannot be read (" + std::system_category().message(error) + ")";
}

LoadedFile Load(const std::string& path) {
    LoadedFile result;
    // O_NONBLOCK: a FIFO at the path must not make a host wait for a writer.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        const int error = errno;
        struct stat st{};
        if (error == ENOENT) {
            result.state = FileState::Absent;
        } else if (stat(path.c_str(), &st) == 0) {
            result.state = S_ISREG(st.st_mode) ? FileState::Malformed : FileState::NotAFile;
            result.problem = S_ISREG(st.st_mode) ? ErrorText(error) : "is not a regular file";
        } else {
            result.state = FileState::NotAFile;
            result.problem = ErrorText(error);
        }
        return result;
    }
    struct stat st{};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result.state = FileState::NotAFile;
        result.problem = "is not a regular file";
        return result;
    }
    result.state = FileState::Malformed;
    result.problem = "is not a valid preferences file (one JSON object of at most 1 MiB)";
    if (size_t(st.st_size) > PreferenceStore::kMaxFileBytes) return result;
    // Never more than the limit plus one byte, whatever the file grows to meanwhile.
    std::string bytes(PreferenceStore::kMaxFileBytes + 1, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.problem = ErrorText(errno);
            return result;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    if (auto document = PreferenceStore::ParseDocument(bytes)) {
        result.state = FileState::Valid;
        result.document = std::move(*document);
    }
    return result;
}

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// mkdir -p with the mode the XDG base directory rules ask for.
bool MakeFolders(const std::string& folder) {
    struct stat st{};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') continue;
        const std::string part = folder.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// Keeps a malformed file for the user under a name of its own; never replaces an earlier one.
bool MoveAside(const std::string& path) {
    const std::string base = path + ".malformed-" + TimeStamp();
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr, "Soravel: the preferences file was malformed; it is kept as %s\n",
                         target.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Temporary file, fsync, rename over the old file, fsync the folder: a crash leaves either
// the old file or the new one, never a torn one.
bool ReplaceFile(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp-XXXXXX";
    FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return false;
    const bool written = WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
    if (!fd.closeChecked() || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    FileDescriptor folder(open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && fsync(folder.get()) == 0;
}

bool LockExclusive(int fd) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::string PreferenceStore::FilePath() {
    const std::string folder = ConfigHomeFolder();
    return folder.empty() ? std::string() : folder + "/" + kFileName;
}

namespace {

// Preferences are one flat object. A document nested deeper than this is no file of ours,
// and writing it back (every Set rewrites the whole document) would recurse that deep.
constexpr int kMaxNesting = 64;

bool NestsTooDeep(std::string_view bytes) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<json> PreferenceStore::ParseDocument(std::string_view bytes) {
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
    if (bytes.empty()) return json::object();
    if (NestsTooDeep(bytes)) return std::nullopt;
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    return document;
}

json PreferenceStore::Parse(std::string_view bytes) {
    return ParseDocument(bytes).value_or(json::object());
}

std::optional<json> PreferenceStore::Get(const std::string& key) {
    const std::string path = FilePath();
    if (path.empty()) return std::nullopt;
    LoadedFile file = Load(path);
    // A file that cannot be used makes every preference its default: the user is told once,
    // not at every read of every instance, and again only after it was fine in between.
    static ReportOnce report;
    if (file.state == FileState::Malformed || file.state == FileState::NotAFile)
        report.Report(path + "\n" + file.problem,
                      "Soravel: the preferences file " + path + " " + file.problem + "; \"" + key +
                          "\" and every other preference read as their defaults");
    else
        report.Clear();
    if (file.state != FileState::Valid) return std::nullopt;
    auto it = file.document.find(key);
    if (it == file.document.end()) return std::nullopt;
    return *it;
}

bool PreferenceStore::Set(const std::string& key, const json& value) {
    const std::string path = FilePath();
    if (path.empty()) return false;
    try {
        // Only texts that are not UTF-8 fail to serialise; refuse them before touching disk.
        (void)json{{key, value}}.dump();
    } catch (const json::exception&) {
        return false;
    }
    if (!MakeFolders(ParentFolder(path))) return false;

    // The lock lives on a file of its own: a lock on the JSON file would stay on the file
    // that the rename replaces.
    FileDescriptor lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || !LockExclusive(lock.get())) return false;

    LoadedFile file = Load(path);
    switch (file.state) {
        case FileState::NotAFile: return false;
        case FileState::Malformed:
            if (!MoveAside(path)) return false;
            break;
        case FileState::Absent:
        case FileState::Valid: break;
    }
    file.document[key] = value;
    return ReplaceFile(path, file.document.dump(4) + "\n");
}

}  // namespace Wz
