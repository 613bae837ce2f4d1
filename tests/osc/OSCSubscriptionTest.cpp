// Subscriptions and change notifications: /registerUpdate, /unregisterUpdate,
// /getAllRegistered, and what the notification task sends after a host change.
#include <gtest/gtest.h>

#include <string>

#include "effect/SoravelParameters.h"
#include "osc/OscTestSupport.h"
#include "osc/SetParamQueue.h"

using namespace osctest;

namespace {

class Subscriptions : public ::testing::Test {
protected:
    void SetUp() override { port = instance.open(); }

    void subscribe(const Peer& who, int id, const char* path, const char* address = "/registerUpdate") {
        who.send(port, (Out(address) << id << who.url().c_str() << path).end());
    }
    // Everything both peers sent before has been handled.
    void sync(const Peer& other) {
        peer.sync(port);
        other.sync(port);
    }
    // What the effect's setParameter does after storing the value.
    void hostChange(int id, float value) {
        instance.effect.GetCurrentProgram()->SetParameter(id, value);
        instance.osc.NotifySetParam(id, value);
    }

    Instance instance;
    Peer peer;
    int port = 0;
};

}  // namespace

TEST_F(Subscriptions, EverySubscriberHearsEachChangeInSubscriptionOrder) {
    Peer other;
    subscribe(peer, soravel::kMix, "/first");
    subscribe(other, soravel::kMix, "/other");
    subscribe(peer, soravel::kMix, "/second");
    sync(other);

    hostChange(soravel::kMix, 12.0f);
    hostChange(soravel::kMix, 13.0f);
    // Both changes are sent, in order, each to every subscriber in the order they came.
    for (float value : {12.0f, 13.0f}) {
        for (const char* path : {"/first", "/second"}) {
            const Packet p = peer.receive();
            EXPECT_TRUE(p.bundle);
            EXPECT_EQ(p.timeTag, 1u);
            EXPECT_EQ(p.address, path);
            ASSERT_EQ(p.tags, "if");
            EXPECT_EQ(p.args[0].i, soravel::kMix);
            EXPECT_EQ(p.args[1].f, value);
        }
        const Packet o = other.receive();
        EXPECT_EQ(o.address, "/other");
        ASSERT_EQ(o.tags, "if");
        EXPECT_EQ(o.args[1].f, value);
    }
}

TEST_F(Subscriptions, AChangeWithoutSubscriberSendsNothing) {
    subscribe(peer, soravel::kFeedback, "/fb");
    peer.sync(port);
    hostChange(soravel::kMix, 40.0f);       // nobody listens to Mix
    hostChange(soravel::kFeedback, 50.0f);  // the first thing to arrive
    const Packet p = peer.receive();
    EXPECT_EQ(p.address, "/fb");
    ASSERT_EQ(p.tags, "if");
    EXPECT_EQ(p.args[0].i, soravel::kFeedback);
}

TEST_F(Subscriptions, TheSameSubscriptionTwiceIsOneAndUnregisterRemovesIt) {
    subscribe(peer, soravel::kSize, "/size");
    subscribe(peer, soravel::kSize, "/size");
    peer.send(port, (Out("/getAllRegistered")).end());
    EXPECT_EQ(peer.receive().address, "/size");
    EXPECT_EQ(peer.sync(port), instance.effect.value(0)) << "only one entry answered";

    subscribe(peer, soravel::kSize, "/size", "/unregisterUpdate");
    peer.send(port, (Out("/getAllRegistered")).end());
    peer.sync(port);  // the next packet is the sync reply: nothing is registered
    hostChange(soravel::kSize, 3.0f);
    subscribe(peer, soravel::kDucking, "/duck");
    peer.sync(port);
    hostChange(soravel::kDucking, 1.0f);
    EXPECT_EQ(peer.receive().address, "/duck") << "no notification for the cleared flag";
}

TEST_F(Subscriptions, UnregisterRemovesOnlyTheEqualEntry) {
    Peer other;
    subscribe(peer, soravel::kColour, "/a");
    subscribe(other, soravel::kColour, "/a");
    subscribe(peer, soravel::kColour, "/b", "/unregisterUpdate");  // not registered: no effect
    subscribe(other, soravel::kColour, "/a", "/unregisterUpdate");
    sync(other);
    hostChange(soravel::kColour, 0.5f);
    EXPECT_EQ(peer.receive().address, "/a");
    other.send(port, (Out("/getNumParameters") << other.url().c_str() << "/n").end());
    EXPECT_EQ(other.receive().address, "/n") << "the other peer's entry is gone";
}

TEST_F(Subscriptions, GetAllRegisteredAnswersEveryEntryInIdOrder) {
    Peer other;
    subscribe(other, soravel::kFeedback, "/f2");
    subscribe(peer, soravel::kFeedback, "/f1");
    subscribe(peer, soravel::kMix, "/m");
    sync(other);
    instance.effect.GetCurrentProgram()->SetParameter(soravel::kMix, 21.0f);
    instance.effect.GetCurrentProgram()->SetParameter(soravel::kFeedback, 22.0f);

    peer.send(port, (Out("/getAllRegistered")).end());
    Packet p = peer.receive();
    EXPECT_EQ(p.address, "/m");
    ASSERT_EQ(p.tags, "if");
    EXPECT_EQ(p.args[1].f, 21.0f);
    p = peer.receive();
    EXPECT_EQ(p.address, "/f1");
    ASSERT_EQ(p.tags, "if");
    EXPECT_EQ(p.args[1].f, 22.0f);
    p = other.receive();
    EXPECT_EQ(p.address, "/f2");
}

// 256 subscriptions per server; beyond that /registerUpdate is an error that changes
// nothing, except for one that is already there. A path no notification can carry is
// refused outright.
TEST_F(Subscriptions, AreLimitedAndEachMustFitANotification) {
    // Nobody listens at the discard port: the first 255 only take room.
    const char* nowhere = "osc.udp://127.0.0.1:9";
    for (int n = 0; n < 255; ++n) {
        const std::string path = "/nowhere" + std::to_string(n);
        peer.send(port, (Out("/registerUpdate") << soravel::kSize << nowhere << path.c_str()).end());
        if (n % 32 == 31) peer.sync(port);  // keeps the server's receive buffer from overflowing
    }
    subscribe(peer, soravel::kFeedback, "/last");
    {
        StdoutCapture out;
        subscribe(peer, soravel::kDucking, "/over");
        subscribe(peer, soravel::kFeedback, "/last");  // already there: no error, no second entry
        subscribe(peer, soravel::kMix, ("/" + std::string(1100, 'p')).c_str());
        peer.sync(port);
        EXPECT_EQ(out.text(),
                  "error while parsing message: /registerUpdate: too many subscriptions in registerUpdate\n"
                  "error while parsing message: /registerUpdate: out of buffer memory\n");
    }
    hostChange(soravel::kDucking, 2.0f);  // refused: nobody is told
    hostChange(soravel::kMix, 3.0f);      // refused: nobody is told
    hostChange(soravel::kFeedback, 4.0f);
    Packet p = peer.receive();
    EXPECT_EQ(p.address, "/last");
    ASSERT_EQ(p.tags, "if");
    EXPECT_EQ(p.args[1].f, 4.0f);
    peer.send(port, (Out("/getNumParameters") << peer.url().c_str() << "/n").end());
    EXPECT_EQ(peer.receive().address, "/n") << "one notification for the one entry";

    // A place freed is taken again.
    peer.send(port, (Out("/unregisterUpdate") << soravel::kSize << nowhere << "/nowhere7").end());
    subscribe(peer, soravel::kDucking, "/over");
    peer.sync(port);
    hostChange(soravel::kDucking, 5.0f);
    EXPECT_EQ(peer.receive().address, "/over");
}

TEST_F(Subscriptions, SubscriptionsSurvivePortChanges) {
    subscribe(peer, soravel::kSpread, "/s");
    peer.sync(port);
    port = instance.open();
    hostChange(soravel::kSpread, 0.25f);
    EXPECT_EQ(peer.receive().address, "/s");
}

// The ring between the parameter setters and the notification task.
TEST(SetParamQueue, HoldsSixtyThreeAndRefusesTheSixtyFourth) {
    Wz::OSCHelper::SetParamQueue queue;
    EXPECT_FALSE(queue.Read());
    for (int i = 0; i < 63; ++i) EXPECT_TRUE(queue.Write(i % kNumParams, float(i))) << i;
    {
        StderrCapture err;
        EXPECT_FALSE(queue.Write(0, 63.0f));
        EXPECT_EQ(err.text(), "OSCHelper::SetParamQueue::Write() overflow\n");
    }
    for (int i = 0; i < 63; ++i) {
        const auto entry = queue.Read();
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(entry->id, i % kNumParams);
        EXPECT_EQ(entry->value, float(i));
    }
    EXPECT_FALSE(queue.Read());
    // Later changes are taken again, across the wrap of the indices.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) EXPECT_TRUE(queue.Write(1, float(round * 100 + i)));
        for (int i = 0; i < 40; ++i) EXPECT_EQ(queue.Read()->value, float(round * 100 + i));
    }
}
