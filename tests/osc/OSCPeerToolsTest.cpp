// The server against independent OSC peers: liblo's oscsend sends, oscdump listens for the
// replies. Neither shares any code with the server.
#include <gtest/gtest.h>

#include <string>

#include "effect/SoravelParameters.h"
#include "osc/OscTestSupport.h"

using namespace osctest;
using testsupport::HaveTool;
using testsupport::OscDump;
using testsupport::OscSend;

TEST(PeerTools, OscsendSetsAndOscdumpHearsTheReplies) {
    if (!HaveTool("oscsend") || !HaveTool("oscdump"))
        GTEST_SKIP() << "oscsend and oscdump (package liblo-tools) are not installed";
    Instance instance;
    const int port = instance.open();
    OscDump dump(FreePort());
    // oscdump needs a moment to bind its port: ask until it has heard an answer.
    bool listening = false;
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        Peer().send(port, (Out("/getNumParameters") << dump.url().c_str() << "/ready").end());
        listening = dump.lineWith("/ready", 100) == "/ready i 19";
    }
    ASSERT_TRUE(listening) << "oscdump never printed the server's reply";

    ASSERT_EQ(OscSend(port, "/set if 5 42.5"), 0);
    ASSERT_EQ(OscSend(port, "/get iss 5 " + dump.url() + " /v"), 0);
    EXPECT_EQ(dump.lineWith("/v"), "/v if 5 42.500000");
    EXPECT_EQ(instance.effect.value(soravel::kFeedback), 42.5f);
    // Values that are not finite are refused: the output would turn to NaN.
    ASSERT_EQ(OscSend(port, "/set if 0 nan"), 0);
    ASSERT_EQ(OscSend(port, "/set if 0 -inf"), 0);
    ASSERT_EQ(OscSend(port, "/get iss 0 " + dump.url() + " /mix"), 0);
    EXPECT_EQ(dump.lineWith("/mix"), "/mix if 0 50.000000");

    ASSERT_EQ(OscSend(port, "/call sss mixed " + dump.url() + " /r"), 0);
    EXPECT_EQ(dump.lineWith("/r"), "/r fsf 2.500000 \"word\" 7.000000");

    ASSERT_EQ(OscSend(port, "/startNote if 60 1.0"), 0);
    ASSERT_EQ(OscSend(port, "/call sss lastNoteOn " + dump.url() + " /n"), 0);
    EXPECT_EQ(dump.lineWith("/n"), "/n fff 2.000000 60.000000 127.000000");

    ASSERT_EQ(OscSend(port, "/registerUpdate iss 0 " + dump.url() + " /mix"), 0);
    ASSERT_EQ(OscSend(port, "/getAllRegistered"), 0);
    EXPECT_EQ(dump.lineWith("/mix"), "/mix if 0 50.000000");
}
