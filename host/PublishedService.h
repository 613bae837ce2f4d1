// The DNS-SD service this machine publishes for a UDP port, as the Avahi daemon knows it:
// the name a remote-control client sees when it browses the network.
#pragma once

#include <optional>
#include <string>

namespace host {

struct PublishedService {
    std::optional<std::string> name;  // the published name, when one was found
    std::string why;                  // otherwise why not
};

/// Browses for a service of `type` ("_osc._udp") published by this machine on `port`,
/// waiting up to `timeoutMs` for it to appear (publication takes about a second).
PublishedService FindPublishedService(const std::string& type, int port, int timeoutMs);

}  // namespace host
