// The per-user preferences file, ${XDG_CONFIG_HOME:-$HOME/.config}/com.brannoch.soravel.json:
// one JSON object, read fresh on every call, changed one key at a time under an advisory
// lock and replaced atomically, so concurrent host processes never lose each other's keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Wz {

class PreferenceStore {
public:
    /// Any thread. The value under key, or none when absent or when the file is missing,
    /// malformed or not a readable file.
    static std::optional<nlohmann::json> Get(const std::string& key);
    /// Any thread. Stores one key; true once the new file is on disk. A malformed file is
    /// first moved aside under a time-stamped name of its own. False (old file untouched)
    /// when the folder cannot be written, the path is not a regular file, or a text is not UTF-8.
    static bool Set(const std::string& key, const nlohmann::json& value);
    /// The file's path; "" when no home folder is known.
    static std::string FilePath();

    /// Pure: the document in bytes as a JSON object; none when malformed (not a JSON object,
    /// or larger than kMaxFileBytes). Zero bytes are an empty object.
    static std::optional<nlohmann::json> ParseDocument(std::string_view bytes);
    /// ParseDocument, with a malformed document read as an empty object.
    static nlohmann::json Parse(std::string_view bytes);

    /// A preferences file beyond this size is treated as malformed.
    static constexpr size_t kMaxFileBytes = 1 << 20;
};

}  // namespace Wz
