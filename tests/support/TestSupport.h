// Shared test helpers: private temporary folders with HOME, XDG_* and SORAVEL_* pointed
// into them, and the paths of the built modules.
#pragma once

#include <string>

namespace testsupport {

/// A fresh folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    /// Writes a file (creating folders on the way) and answers its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string mkdir(const std::string& relative) const;

private:
    std::string m_path;
};

/// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, SORAVEL_LOCAL_DATA and SORAVEL_SYSTEM_DATA
/// into a private folder for the life of the object, and restores them afterwards.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    const TempDir& dir() const { return m_dir; }
    std::string configHome() const { return m_dir.path() + "/config"; }
    std::string dataHome() const { return m_dir.path() + "/data"; }
    std::string localData() const { return m_dir.path() + "/local"; }
    std::string systemData() const { return m_dir.path() + "/system"; }
    /// The user-domain scripts folder, created.
    std::string userScripts() const;
    std::string localScripts() const;
    /// The machine's fonts (/usr/share/fonts) as the private system fonts folder, so that the
    /// core DejaVu faces are found there and nothing else of this machine is.
    void LinkSystemFonts() const;

private:
    TempDir m_dir;
    struct Saved;
    Saved* m_saved;
};

/// The built plug-in module, Soravel/Soravel.so in the build tree.
std::string SoravelModulePath();
/// A test module built from tests/fixtures/NAME.cpp.
std::string FixtureModulePath(const std::string& name);
std::string BuildDir();
std::string SourceDir();

}  // namespace testsupport
