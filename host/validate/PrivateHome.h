// A private home for the plug-in: HOME, the XDG folders and the module's SORAVEL_LOCAL_DATA
// / SORAVEL_SYSTEM_DATA overrides point into folders below one root for the object's
// lifetime, so that neither the user's preferences, scripts and skins nor another
// process's interfere. The validation sections and the tests each run in one.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace host {

class PrivateHome {
public:
    /// Makes the folders below root and sets the variables; call before any instance
    /// exists (setenv is not thread-safe).
    explicit PrivateHome(const std::string& root);
    /// Restores the variables; the folders stay for the root's owner to remove.
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    std::string configHome() const { return m_root + "/config"; }
    std::string dataHome() const { return m_root + "/data"; }
    std::string cacheHome() const { return m_root + "/cache"; }
    std::string localData() const { return m_root + "/local"; }
    std::string systemData() const { return m_root + "/system"; }
    /// The scripts folder of the user's domain (not made).
    std::string userScripts() const;
    /// The scripts folder of the local domain (not made).
    std::string localScripts() const;

private:
    std::string m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};

}  // namespace host
