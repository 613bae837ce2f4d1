#include "platform/dnssd/ServicePublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <dlfcn.h>

namespace Wz {

namespace {

void OnClient(AvahiClient* client, AvahiClientState state, void* context) {
    static_cast<ServicePublisher*>(context)->ClientChanged(client, state);
}

void OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* context) {
    static_cast<ServicePublisher*>(context)->GroupChanged(group, state);
}

// The D-Bus library under the Avahi client keeps process-wide state it never frees; were it
// unloaded with the plug-in, every load and unload of the module would leak that state.
// Keep it (and the client library) loaded once a client has been made; the module itself
// still unloads.
void KeepClientLibrariesLoaded() {
    for (const char* library : {"libavahi-client.so.3", "libdbus-1.so.3"})
        dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

ServicePublisher::~ServicePublisher() { Withdraw(); }

void ServicePublisher::Publish(const std::string& name, const std::string& type,
                               uint16_t port) {
    Withdraw();
    m_name = name;
    m_type = type;
    m_port = port;

    m_poll = avahi_threaded_poll_new();
    if (m_poll == nullptr) return;
    // No AVAHI_CLIENT_NO_FAIL: without a daemon the client fails at once instead of
    // waiting for one to appear, and the server simply stays unpublished.
    KeepClientLibrariesLoaded();
    int error = 0;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), OnClient,
                                this, &error);
    if (m_client == nullptr || avahi_threaded_poll_start(m_poll) < 0) {
        if (m_client != nullptr) avahi_client_free(m_client);
        avahi_threaded_poll_free(m_poll);
        m_client = nullptr;
        m_group = nullptr;
        m_poll = nullptr;
    }
}

void ServicePublisher::Withdraw() {
    if (m_poll == nullptr) return;
    avahi_threaded_poll_stop(m_poll);
    // Freeing the client frees its entry group, which withdraws the service.
    avahi_client_free(m_client);
    avahi_threaded_poll_free(m_poll);
    m_poll = nullptr;
    m_client = nullptr;
    m_group = nullptr;
}

void ServicePublisher::ClientChanged(AvahiClient* client, int state) {
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            AddService(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The daemon's host name is changing: the entry is added again once it runs.
            if (m_group != nullptr) avahi_entry_group_reset(m_group);
            break;
        default:
            break;
    }
}

void ServicePublisher::GroupChanged(AvahiEntryGroup* group, int state) {
    if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
    TakeAlternativeName();
    avahi_entry_group_reset(group);
    AddService(avahi_entry_group_get_client(group));
}

void ServicePublisher::TakeAlternativeName() {
    // Another service already has the name (a second instance on this computer): take the
    // next alternative, "Name #2", the way DNS-SD publishers rename on conflict.
    char* alternative = avahi_alternative_service_name(m_name.c_str());
    m_name = alternative;
    avahi_free(alternative);
}

void ServicePublisher::AddService(AvahiClient* client) {
    // Called from inside avahi_client_new too, before m_client is set: use the argument.
    if (m_group == nullptr) {
        m_group = avahi_entry_group_new(client, OnGroup, this);
        if (m_group == nullptr) return;
    }
    if (!avahi_entry_group_is_empty(m_group)) return;
    for (;;) {
        const int result = avahi_entry_group_add_service(
            m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.c_str(),
            m_type.c_str(), nullptr, nullptr, m_port, nullptr);
        if (result == AVAHI_ERR_COLLISION) {
            TakeAlternativeName();
            avahi_entry_group_reset(m_group);
            continue;
        }
        if (result == AVAHI_OK) avahi_entry_group_commit(m_group);
        return;
    }
}

}  // namespace Wz
