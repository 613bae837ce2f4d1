// The surroundings of one validation section: a private home (host/validate/PrivateHome.h)
// in a fresh temporary folder, with a preferences file that moves the OSC base port into a
// range of its own, so that neither the user's scripts nor other processes' ports interfere.
#pragma once

#include <memory>
#include <string>

#include "host/validate/PrivateHome.h"

namespace host {

class ValidateEnvironment {
public:
    /// Sets the variables; call before any instance exists (setenv is not thread-safe).
    ValidateEnvironment();
    /// Restores the variables and removes the folder.
    ~ValidateEnvironment();
    ValidateEnvironment(const ValidateEnvironment&) = delete;
    ValidateEnvironment& operator=(const ValidateEnvironment&) = delete;

    /// Empty when the folder could not be made (error() says why).
    const std::string& root() const { return m_root; }
    const std::string& error() const { return m_error; }

    /// The user-domain scripts folder the module reads at instantiation.
    std::string scriptsFolder() const;
    /// Writes a script there (the whole text at once); answers its path.
    std::string InstallScript(const std::string& fileName, const std::string& text) const;
    /// Removes every file of the scripts folder.
    void ClearScripts() const;
    /// A fresh path for a file a script writes (removed first when it exists).
    std::string MarkerPath(const std::string& name) const;

    /// The "OSC Base Port" written into the preferences file; offsets 1..100 above it were
    /// free when it was chosen.
    int oscBasePort() const { return m_oscBasePort; }

private:
    std::string m_root;
    std::string m_error;
    int m_oscBasePort = 0;
    std::unique_ptr<PrivateHome> m_home;
};

}  // namespace host
