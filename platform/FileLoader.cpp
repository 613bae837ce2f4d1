#include "platform/FileLoader.h"

#include <memory>
#include <string>

namespace Wz {

FileLoader::FileLoader(const char* resourceName, const Bundle* bundle) {
    std::unique_ptr<Bundle> plugin;
    if (!bundle) {
        plugin = Bundle::Plugin();
        bundle = plugin.get();
    }
    if (!bundle || !resourceName) return;
    if (!bundle->ReadResource(resourceName, m_buffer)) return;
    // An empty file still loads: m_data is valid (and m_size 0) however the vector allocates.
    if (m_buffer.empty()) m_buffer.reserve(1);
    m_data = m_buffer.data();
    m_size = m_buffer.size();
}

FileLoader::~FileLoader() = default;

}  // namespace Wz
