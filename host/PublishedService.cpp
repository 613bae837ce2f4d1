/*
 * Asks the DNS-SD daemon which service of this machine is published on a given port and returns
 * its name, or the reason none was found. One call does it all on the caller's thread: it creates
 * a client, browses for the type, resolves the local services that appear, and turns the event
 * loop until a port matches, something fails or the time is up. The callbacks share one Search
 * record through their context pointer and leave their outcome there for the loop to read.
 */
#include "host/PublishedService.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <time.h>

#include <cstdint>

namespace host {

namespace {

// Lives on the stack of FindPublishedService, so the client and its callbacks must be gone before
// that function returns. A set found or a non-empty failure ends the wait.
struct Search {
    AvahiClient* client = nullptr;
    int port = 0;
    std::optional<std::string> found;
    std::string failure;
};

void OnClient(AvahiClient* client, AvahiClientState state, void* context) {
    auto* search = static_cast<Search*>(context);
    if (state == AVAHI_CLIENT_FAILURE)
        search->failure = std::string("the DNS-SD daemon failed: ") +
                          avahi_strerror(avahi_client_errno(client));
}

// A browse result carries no port, so a candidate has to be resolved to learn it. The first match
// is kept; the same service seen on a further interface changes nothing. The resolver is freed
// after its one answer, whether that was a result or a failure.
void OnResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                const AvahiAddress*, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                void* context) {
    auto* search = static_cast<Search*>(context);
    if (event == AVAHI_RESOLVER_FOUND && port == search->port && !search->found)
        search->found = name;
    avahi_service_resolver_free(resolver);
}

void OnBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
               AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
               AvahiLookupResultFlags flags, void* context) {
    auto* search = static_cast<Search*>(context);
    if (event == AVAHI_BROWSER_FAILURE)
        search->failure = std::string("browsing failed: ") +
                          avahi_strerror(avahi_client_errno(search->client));
    // Only this machine's services can be ours; another machine may use the same port.
    if (event != AVAHI_BROWSER_NEW || !(flags & AVAHI_LOOKUP_RESULT_LOCAL)) return;
    avahi_service_resolver_new(search->client, interface, protocol, name, type, domain,
                               AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), OnResolved, search);
}

// Monotonic, so setting the wall clock cannot stretch or cut the wait. 12 s and 345678901 ns give
// 12345.
int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

PublishedService FindPublishedService(const std::string& type, int port, int timeoutMs) {
    PublishedService result;
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (!poll) {
        result.why = "cannot start a DNS-SD look-up";
        return result;
    }
    Search search;
    search.port = port;
    int error = 0;
    // Without a daemon this fails at once rather than waiting for one.
    search.client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), OnClient,
                                      &search, &error);
    if (!search.client) {
        result.why = error == AVAHI_ERR_NO_DAEMON
                         ? "not published: no DNS-SD daemon (avahi-daemon) is running"
                         : std::string("cannot reach the DNS-SD daemon: ") + avahi_strerror(error);
        avahi_simple_poll_free(poll);
        return result;
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(search.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                  type.c_str(), nullptr, AvahiLookupFlags(0), OnBrowsed, &search);
    if (!browser) search.failure = avahi_strerror(avahi_client_errno(search.client));
    const int64_t deadline = NowMs() + timeoutMs;
    while (!search.found && search.failure.empty()) {
        // Recomputed on each turn because an iteration also returns early for an event: with 5000
        // ms allowed and 1200 spent, the next may block for at most 3800.
        const int64_t left = deadline - NowMs();
        if (left <= 0) break;
        if (avahi_simple_poll_iterate(poll, int(left)) != 0) break;
    }
    if (search.found)
        result.name = search.found;
    else if (!search.failure.empty())
        result.why = "not found: " + search.failure;
    else
        result.why = "not published within " + std::to_string(timeoutMs / 1000) + " s";
    // Must come before avahi_client_free, which frees the client's browsers as well and would
    // leave this pointer dangling.
    if (browser) avahi_service_browser_free(browser);
    // Frees the resolvers still waiting too.
    avahi_client_free(search.client);
    avahi_simple_poll_free(poll);
    return result;
}

}  // namespace host
