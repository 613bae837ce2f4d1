// A bundle is a folder of resource files: its Resources/ sub-folder when it has one, else
// the folder itself. The plug-in's own bundle is the folder of the loaded module.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Wz {

class Bundle {
public:
    /// The folder named by SORAVEL_BUNDLE when that is set; otherwise the folder of the
    /// loaded module (found with dladdr) when it has a Resources/ folder; else null.
    static std::unique_ptr<Bundle> Plugin();
    /// Null if dir is not a readable directory.
    static std::unique_ptr<Bundle> FromPath(const std::string& dir);

    const std::string& Path() const { return m_path; }
    std::string ResourcesPath() const { return m_resources; }
    /// The full path of a regular file directly in the resources folder; none for an empty
    /// name, a name with '/', ".", "..", or a missing file, so a name never escapes the bundle.
    std::optional<std::string> ResourcePath(const std::string& name) const;
    /// Reads the resource whole into out (replacing its content); false if it cannot be read.
    bool ReadResource(const std::string& name, std::vector<char>& out) const;

private:
    explicit Bundle(std::string path);

    std::string m_path;
    std::string m_resources;
};

/// Reads a regular file whole; false (out emptied) for anything else or on a read error.
bool ReadWholeFile(const std::string& path, std::vector<char>& out);

}  // namespace Wz
