#include "adaptor/Preferences.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/PreferenceStore.h"

namespace {

constexpr size_t kMaxTextBytes = 1023;

void ReportFailedWrite(const std::string& key) {
    std::fprintf(stderr, "Soravel: could not save the preference \"%s\" to %s\n", key.c_str(),
                 Wz::PreferenceStore::FilePath().c_str());
}

// Cuts at most maxBytes, never inside a UTF-8 sequence.
std::string Truncated(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

int GetPrefInt(const std::string& key, int defaultValue) {
    const auto value = Wz::PreferenceStore::Get(key);
    if (!value) return defaultValue;
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (value->is_number_unsigned()) {
        const uint64_t v = value->get<uint64_t>();
        return v <= uint64_t(kMax) ? int(v) : defaultValue;
    }
    if (value->is_number_integer()) {
        const int64_t v = value->get<int64_t>();
        return v >= kMin && v <= kMax ? int(v) : defaultValue;
    }
    if (value->is_number_float()) {
        const double v = std::trunc(value->get<double>());
        return v >= double(kMin) && v <= double(kMax) ? int(v) : defaultValue;
    }
    return defaultValue;
}

void SetPrefInt(const std::string& key, int value) {
    if (!Wz::PreferenceStore::Set(key, value)) ReportFailedWrite(key);
}

void GetPrefString(const std::string& key, std::string& out) {
    const auto value = Wz::PreferenceStore::Get(key);
    if (value && value->is_string()) out = Truncated(value->get<std::string>(), kMaxTextBytes);
}

void SetPrefString(const std::string& key, const std::string& value) {
    if (!Wz::PreferenceStore::Set(key, value)) ReportFailedWrite(key);
}
