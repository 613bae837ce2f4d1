// DNS-SD publication of the open port, seen by avahi-browse. The real check runs inside
// private namespaces with a daemon of its own (dnssd_test.sh); outside, without a daemon,
// the server must work unpublished and silently.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "osc/OscTestSupport.h"
#include "platform/TimerService.h"

using namespace osctest;

// libdbus (below Avahi's client) is not instrumented: ThreadSanitizer builds cannot see its
// own locking and report races and lock orders inside it when two server tasks publish.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libdbus-1.so\ndeadlock:libdbus-1.so\n";
}

namespace {

struct Service {
    std::string name;
    int port;
};

// avahi-browse writes names with \DDD escapes ("Soravel\0321.0.1" for "Soravel 1.0.1").
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isdigit(text[i + 1]) &&
            isdigit(text[i + 2]) && isdigit(text[i + 3])) {
            out += char(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// The resolved _osc._udp services: lines "=;iface;proto;name;type;domain;host;address;port;txt".
std::vector<Service> Browse() {
    std::vector<Service> services;
    FILE* pipe = popen("avahi-browse -rtp _osc._udp 2> /dev/null", "r");
    if (!pipe) return services;
    char line[2048];
    while (fgets(line, sizeof line, pipe)) {
        std::vector<std::string> fields;
        std::string field;
        for (const char* c = line; *c && *c != '\n'; ++c) {
            if (*c == ';') {
                fields.push_back(field);
                field.clear();
            } else {
                field += *c;
            }
        }
        fields.push_back(field);
        if (fields.size() >= 9 && fields[0] == "=" && fields[4] == "_osc._udp")
            services.push_back({Unescape(fields[3]), std::atoi(fields[8].c_str())});
    }
    pclose(pipe);
    return services;
}

bool Lists(const std::vector<Service>& services, const std::string& name, int port) {
    for (const Service& s : services)
        if (s.name == name && s.port == port) return true;
    return false;
}

bool ListsPort(const std::vector<Service>& services, int port) {
    for (const Service& s : services)
        if (s.port == port) return true;
    return false;
}

}  // namespace

TEST(DnsSd, PublishedWithAvahiAndMovedWithThePort) {
    testsupport::ExpectPassesInsideDnsSdNamespaces("DnsSd.ServiceFollowsThePort");
}

TEST(DnsSd, ServiceFollowsThePort) {
    const char* computer = std::getenv("SORAVEL_DNSSD_INSIDE");
    if (!computer) GTEST_SKIP() << "runs inside dnssd_test.sh (DnsSd.PublishedWithAvahiAndMovedWithThePort)";
    const std::string name = std::string("Soravel 1.0.1 on ") + computer;
    // A first thread makes sanitizer runtimes start their own helper threads now. The
    // process-wide timer thread (started by the instances' scripts) lives until the module
    // is unloaded: start it before counting too.
    std::thread([] {}).join();
    Wz::RemoveEventLoopTimer(Wz::InstallEventLoopTimer(3600, 0, [](Wz::TimerHandle, void*) {}, nullptr));
    const int threadsBefore = ThreadCount();
    {
        Instance first;
        const int port1 = FreePort();
        first.openOn(port1);
        EXPECT_TRUE(Eventually([&] { return Lists(Browse(), name, port1); }));

        const int port2 = FreePort();
        first.openOn(port2);
        EXPECT_TRUE(Eventually([&] {
            const auto services = Browse();
            return Lists(services, name, port2) && !ListsPort(services, port1);
        }));

        // A second instance on the same computer gets the next alternative name.
        Instance second;
        const int port3 = FreePort();
        second.openOn(port3);
        EXPECT_TRUE(Eventually([&] { return Lists(Browse(), name + " #2", port3); }));

        first.osc.Disable();
        EXPECT_TRUE(Eventually([&] {
            const auto services = Browse();
            return !ListsPort(services, port2) && Lists(services, name + " #2", port3);
        }));
    }
    // Every task and Avahi's poll thread have ended with the instances.
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_TRUE(Eventually([] { return Browse().empty(); }));
}

TEST(DnsSd, PublicationNeverReportsAnything) {
    if (std::getenv("SORAVEL_DNSSD_INSIDE")) GTEST_SKIP() << "a daemon runs here";
    StdoutCapture out;
    StderrCapture err;
    Instance instance;
    const int port = instance.open();
    EXPECT_TRUE(Peer().answers(port));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
}
