// A minimal OSC client for the validation: builds messages byte by byte (so a float
// argument can carry any bit pattern, NaN and infinities included) and sends them over
// UDP to a port on the loopback interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class ValidateOscClient {
public:
    ValidateOscClient();
    ~ValidateOscClient();
    ValidateOscClient(const ValidateOscClient&) = delete;
    ValidateOscClient& operator=(const ValidateOscClient&) = delete;

    bool ok() const { return m_socket >= 0; }
    bool Send(int port, const std::vector<uint8_t>& packet) const;

    /// "/set" with an int parameter id and a float native value.
    static std::vector<uint8_t> SetMessage(int32_t id, float value);

private:
    int m_socket = -1;
};

}  // namespace host
