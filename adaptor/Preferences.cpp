/*
 * Checks the type and range of each stored JSON value before a caller sees it, so a hand-edited
 * file cannot pass on a wrong kind of value. Numbers go through IntegerOf and texts through
 * Truncated, which also shortens the value quoted in the port report. A failed write ends as a
 * line on stderr; the setters return nothing.
 */
#include "adaptor/Preferences.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "platform/PreferenceStore.h"
#include "platform/ReportOnce.h"

namespace {

constexpr size_t kMaxTextBytes = 1023;
constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;

void ReportFailedWrite(const std::string& key) {
    std::fprintf(stderr, "Soravel: could not save the preference \"%s\" to %s\n", key.c_str(),
                 Wz::PreferenceStore::FilePath().c_str());
}

// Cuts at most maxBytes, never inside a UTF-8 sequence.
std::string Truncated(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte left out. If it continues a character, the cut moves back to
    // that character's start: "aé" cut at 2 bytes gives "a".
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A stored number within the 32-bit range, a fraction truncated; none for anything else.
std::optional<int> IntegerOf(const nlohmann::json& value) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Asked first because is_number_integer is true for unsigned values too, and reading a huge
    // one as int64_t could turn it negative.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v <= uint64_t(kMax)) return int(v);
    } else if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v >= kMin && v <= kMax) return int(v);
    } else if (value.is_number_float()) {
        // Truncation comes before the range check, so 2147483647.5 is accepted as 2147483647. NaN
        // fails both comparisons.
        const double v = std::trunc(value.get<double>());
        if (v >= double(kMin) && v <= double(kMax)) return int(v);
    }
    return std::nullopt;
}

// The stored value as the file holds it, shortened: a list can be long.
std::string Shown(const nlohmann::json& value) {
    constexpr size_t kMaxShownBytes = 40;
    // The replace handler substitutes bytes that are not UTF-8, where the default one would throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text.size() <= kMaxShownBytes ? text : Truncated(text, kMaxShownBytes) + "…";
}

}  // namespace

int GetPrefInt(const std::string& key, int defaultValue) {
    const auto value = Wz::PreferenceStore::Get(key);
    return value ? IntegerOf(*value).value_or(defaultValue) : defaultValue;
}

int GetPrefOSCBasePort() {
    static Wz::ReportOnce report;
    const auto value = Wz::PreferenceStore::Get(kPrefOSCBasePort);
    // An absent key takes the default, which passes the check below, so value is set wherever the
    // code after that check dereferences it.
    const int port = value ? IntegerOf(*value).value_or(0) : kDefaultOSCBasePort;  // 0: no port
    if (port >= kMinPort && port <= kMaxPort) {
        report.Clear();
        return port;
    }
    // Every instance reads it: said once, and again only after a good value in between.
    const std::string path = Wz::PreferenceStore::FilePath();
    const std::string shown = Shown(*value);
    report.Report(path + "\n" + shown,
                  "Soravel: the preference \"" + std::string(kPrefOSCBasePort) + "\" in " + path +
                      " is " + shown + ", not a port number (" + std::to_string(kMinPort) + " to " +
                      std::to_string(kMaxPort) + "); using " + std::to_string(kDefaultOSCBasePort));
    return kDefaultOSCBasePort;
}

void SetPrefInt(const std::string& key, int value) {
    if (!Wz::PreferenceStore::Set(key, value)) ReportFailedWrite(key);
}

void GetPrefString(const std::string& key, std::string& out) {
    const auto value = Wz::PreferenceStore::Get(key);
    // The caller puts its own default in out beforehand.
    if (value && value->is_string()) out = Truncated(value->get<std::string>(), kMaxTextBytes);
}

void SetPrefString(const std::string& key, const std::string& value) {
    if (!Wz::PreferenceStore::Set(key, value)) ReportFailedWrite(key);
}
