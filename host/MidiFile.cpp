#include "host/MidiFile.h"

#include <fcntl.h>
#include <glib.h>
#include <smf.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace host {

namespace {

// Debian's libsmf reads past its buffer when a chunk claims more bytes than the file holds,
// ends the process with a failed assertion on some other damaged files (a track without its
// end-of-track event, an escaped F7 event), and reports every problem through GLib's log
// rather than to its caller. So the chunks are checked here first, and a child process
// parses the file and sends what it found down a pipe as tagged records: the parent
// survives whatever the child meets.
enum Record : char {
    kNote = 'N',     // a text the library logged
    kMessage = 'M',  // double seconds, 3 bytes
    kSkipped = 'S',  // int32 count
    kLength = 'L',   // double seconds
    kFailed = 'F',   // the library refused the file; its notes say why
    kDone = 'D',
};

int g_channel = -1;  // the child's end of the pipe, for the log handler

void Send(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(g_channel, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        p += n;
        size -= size_t(n);
    }
}

void SendTag(Record tag) { Send(&tag, 1); }

template <typename T>
void SendValue(const T& value) {
    Send(&value, sizeof value);
}

void SendNote(const gchar*, GLogLevelFlags, const gchar* text, gpointer) {
    const uint32_t size = uint32_t(std::strlen(text));
    SendTag(kNote);
    SendValue(size);
    Send(text, size);
}

[[noreturn]] void ParseInChild(const std::string& bytes) {
    g_log_set_default_handler(SendNote, nullptr);
    smf_t* smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
    if (!smf) {
        SendTag(kFailed);
        _exit(0);
    }
    int32_t skipped = 0;
    while (smf_event_t* event = smf_get_next_event(smf)) {
        if (smf_event_is_metadata(event)) continue;
        const uint8_t status = event->midi_buffer_length > 0 ? event->midi_buffer[0] : 0;
        const bool channelMessage = status >= 0x80 && status < 0xF0;
        if (!channelMessage || event->midi_buffer_length < 2 ||
            !std::isfinite(event->time_seconds)) {
            ++skipped;
            continue;
        }
        const uint8_t bytes[3] = {
            status, event->midi_buffer[1],
            uint8_t(event->midi_buffer_length > 2 ? event->midi_buffer[2] : 0)};
        SendTag(kMessage);
        SendValue(event->time_seconds);
        Send(bytes, sizeof bytes);
    }
    SendTag(kSkipped);
    SendValue(skipped);
    SendTag(kLength);
    SendValue(smf_get_length_seconds(smf));
    smf_delete(smf);
    SendTag(kDone);
    _exit(0);
}

/// Takes the records apart; false when they end early (the child did not finish).
bool Decode(const std::string& data, MidiFileContents& contents, bool& failed) {
    size_t at = 0;
    auto take = [&](void* out, size_t size) {
        if (data.size() - at < size) return false;
        std::memcpy(out, data.data() + at, size);
        at += size;
        return true;
    };
    while (at < data.size()) {
        const char tag = data[at++];
        switch (tag) {
            case kNote: {
                uint32_t size = 0;
                if (!take(&size, sizeof size) || data.size() - at < size) return false;
                contents.warnings.push_back(data.substr(at, size));
                at += size;
                break;
            }
            case kMessage: {
                TimedMidiMessage m;
                if (!take(&m.seconds, sizeof m.seconds) || !take(m.bytes.data(), 3)) return false;
                contents.messages.push_back(m);
                break;
            }
            case kSkipped:
                if (!take(&contents.skipped, sizeof contents.skipped)) return false;
                break;
            case kLength:
                if (!take(&contents.lengthSeconds, sizeof contents.lengthSeconds)) return false;
                break;
            case kFailed:
                failed = true;
                return true;
            case kDone:
                return true;
            default:
                return false;
        }
    }
    return false;
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

/// Why the file's chunks do not fit it, or "" when every chunk lies whole inside the file.
std::string CheckChunks(const std::string& bytes) {
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0)
        return "it is not a standard MIDI file (no MThd header)";
    // Fewer bytes than a chunk header at the end are ignored, as the library ignores them.
    for (size_t at = 0; bytes.size() - at >= 8;) {
        const uint32_t length = BigEndian32(bytes, at + 4);
        if (length > bytes.size() - at - 8)
            return "it is cut short (a chunk of " + std::to_string(length) + " bytes has " +
                   std::to_string(bytes.size() - at - 8) + ")";
        at += 8 + length;
    }
    return "";
}

}  // namespace

std::optional<MidiFileContents> ReadMidiFile(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + ": it is a folder";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    if (const std::string why = CheckChunks(bytes); !why.empty()) {
        error = "cannot read " + path + ": " + why;
        return std::nullopt;
    }
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        // The library's assertion message and a core file would only repeat the report.
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        g_channel = channel[1];
        ParseInChild(bytes);
    }
    close(channel[1]);
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, size_t(n));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    MidiFileContents contents;
    bool failed = false;
    const bool complete = Decode(data, contents, failed);
    if (complete && !failed) return contents;
    // The library explains a refusal in several notes; the first names the fault.
    const std::string first = contents.warnings.empty() ? "" : contents.warnings.front();
    if (failed)
        error = "cannot read " + path + ": " +
                (first.empty() ? std::string("it is not a standard MIDI file") : first);
    else
        error = "cannot read " + path + ": it is damaged, and the MIDI file library stopped on it" +
                (first.empty() ? "" : " (" + first + ")");
    return std::nullopt;
}

}  // namespace host
