// A bundle resource read whole into memory (no terminator added).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bundle.h"

namespace Wz {

class FileLoader {
public:
    /// Reads the resource from bundle, or from the plug-in's own bundle when bundle is null.
    /// m_data stays null when there is no bundle or the resource cannot be read.
    explicit FileLoader(const char* resourceName, const Bundle* bundle = nullptr);
    ~FileLoader();
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    char* m_data = nullptr;  // points into m_buffer; not zero-terminated
    uint64_t m_size = 0;

private:
    std::vector<char> m_buffer;
};

}  // namespace Wz
