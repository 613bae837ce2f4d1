// Advertises one DNS-SD service (name, type, port, default domain) through the Avahi
// daemon for as long as it is published. Fire and forget: without a daemon, or when the
// daemon refuses the entry, nothing is published and nothing is reported.
#pragma once

#include <cstdint>
#include <string>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace Wz {

class ServicePublisher {
public:
    ServicePublisher() = default;
    /// Withdraws a service still published.
    ~ServicePublisher();
    ServicePublisher(const ServicePublisher&) = delete;
    ServicePublisher& operator=(const ServicePublisher&) = delete;

    /// One owning thread (the OSC server task). Withdraws any earlier service first.
    void Publish(const std::string& name, const std::string& type, uint16_t port);
    /// Owning thread. Stops Avahi's poll thread; it has ended when this returns.
    void Withdraw();

    // Avahi's poll thread, under the poll lock.
    void ClientChanged(AvahiClient* client, int state);
    void GroupChanged(AvahiEntryGroup* group, int state);

private:
    void AddService(AvahiClient* client);
    void TakeAlternativeName();

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiEntryGroup* m_group = nullptr;
    std::string m_name;   // may change to an alternative name after a collision
    std::string m_type;
    uint16_t m_port = 0;
};

}  // namespace Wz
