// Parameter descriptors (the editor's write path) and the change-notification listener.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "adaptor/CAAUParameter.h"
#include "adaptor/OrnuAuBase.h"
#include "adaptor/OrnuEditor.h"
#include "adaptor/OrnuListener.h"
#include "effect/SoravelParameters.h"

namespace {

// The first table row; its range of 0..100 makes a native 75 reach the host as 0.75.
constexpr int kMix = 0;

// ---- a small effect that records what it tells its host and its editor ------------------

struct Event {
    std::string what;  // "editor" or "automate"
    int index;
    // Native in an editor event but normalised in an automate event, so one change to 75 is logged
    // as 75 and then as 0.75.
    float value;
    // What the program held at the moment of the call, which shows whether the value was stored
    // before anyone was told.
    float programValueThen;
    // Lets whole event lists be compared. Floats are compared exactly, so the tests use values
    // such as 0.75 that a float holds exactly.
    bool operator==(const Event&) const = default;
};

// The editor and the effect refer to each other, so the editor's member functions are defined
// after both classes.
class RecordingEffect;

class RecordingEditor : public OrnuEditor {
public:
    explicit RecordingEditor(RecordingEffect* effect);
    void setParameter(int index, float value) override;
};

// Serves as effect and as log: its own host callback and its editor append to the same list, which
// keeps the order between the two visible.
class RecordingEffect : public OrnuAuBase {
public:
    RecordingEffect() : OrnuAuBase(&HostCallback, 1, &OrnuProgramBasic::Factory, astParamInfos) {}
    DataToGui* GetDataToGui() const override { return &m_data; }
    // Kept out of the constructor so that a test can also run the effect without an editor.
    void AttachEditor() { setEditor(new RecordingEditor(this)); }
    float Value(int index) const { return GetCurrentProgram()->GetParameter(index); }

    std::vector<Event> events;

private:
    // A host callback is a plain function pointer, so this is static and finds its object again
    // through the AEffect.
    static VstIntPtr HostCallback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                                  float opt) {
        // The effect pointer is tested before use. While the base constructor is still running,
        // the dynamic_cast yields null, so a call made that early is not logged on an unfinished
        // object.
        if (opcode == audioMasterAutomate && e)
            if (auto* self = dynamic_cast<RecordingEffect*>(AudioEffect::fromAeffect(e)))
                self->events.push_back({"automate", index, opt, self->Value(index)});
        // Other requests get 0, the version query too. That suffices because the tests construct
        // the effect directly and bypass the module's entry point, which refuses such a host.
        return 0;
    }

    // Mutable because GetDataToGui() is const yet returns a writable pointer.
    mutable DataToGui m_data;
};

RecordingEditor::RecordingEditor(RecordingEffect* effect) : OrnuEditor(effect) {}

void RecordingEditor::setParameter(int index, float value) {
    // The cast holds because the constructor accepts nothing but a RecordingEffect.
    auto* effect = static_cast<RecordingEffect*>(getEffect());
    effect->events.push_back({"editor", index, value, effect->Value(index)});
}

// ---- descriptors ------------------------------------------------------------------------

TEST(CAAUParameter, EmptyDescriptorHasNoOwnerAndNothingSet) {
    const CAAUParameter p;
    EXPECT_EQ(p.GetOwner(), nullptr);
    EXPECT_EQ(p.mAudioUnit, nullptr);
    EXPECT_STREQ(p.GetName(), "");
    EXPECT_EQ(p.ParamInfo().unit, 0u);
    EXPECT_EQ(p.ParamInfo().minValue, 0);
    EXPECT_EQ(p.ParamInfo().maxValue, 0);
    EXPECT_EQ(p.ParamInfo().defaultValue, 0);
    EXPECT_EQ(p.ParamInfo().flags, 0u);
    EXPECT_EQ(p.ParamInfo().unitName, nullptr);
    EXPECT_EQ(p.ParamInfo().cfNameString, nullptr);
    // Without an owner there is no program to read, so the value is 0.
    EXPECT_EQ(p.GetValue(), 0);
    p.SetValue(nullptr, nullptr, 1);  // nothing to write to
}

TEST(CAAUParameter, IsFilledFromTheTableRowAndCopiesFreely) {
    RecordingEffect effect;
    // Scope 1 and element 2 are deliberately not zero, so that the zeros checked below show they
    // were dropped.
    const CAAUParameter original(&effect, 8, 1, 2);
    // The checks run on the copy, so they cover copying as well as filling.
    const CAAUParameter p = original;
    EXPECT_EQ(p.GetOwner(), &effect);
    EXPECT_EQ(p.GetParameterID(), 8u);
    EXPECT_STREQ(p.GetName(), astParamInfos[8].name);
    EXPECT_EQ(p.ParamInfo().unit, astParamInfos[8].unit);
    EXPECT_EQ(p.ParamInfo().minValue, astParamInfos[8].minValue);
    EXPECT_EQ(p.ParamInfo().maxValue, astParamInfos[8].maxValue);
    EXPECT_EQ(p.ParamInfo().defaultValue, astParamInfos[8].defaultValue);
    EXPECT_EQ(p.ParamInfo().flags, 0u);
    EXPECT_EQ(p.mScope, 0u) << "scope and element are not stored";
    EXPECT_EQ(p.mElement, 0u);
    // A new effect's program starts at the table defaults, and the descriptor reads the live value
    // from there.
    EXPECT_EQ(p.GetValue(), astParamInfos[8].defaultValue);
}

TEST(CAAUParameter, SetValueStoresThenTellsTheEditorThenAutomatesTheHost) {
    RecordingEffect effect;
    effect.AttachEditor();
    // The descriptor can be const because SetValue changes the effect's program and not the
    // descriptor.
    const CAAUParameter mix(&effect, kMix, 0, 0);
    mix.SetValue(nullptr, nullptr, 75);
    EXPECT_EQ(effect.Value(kMix), 75);
    EXPECT_EQ(mix.GetValue(), 75);
    // Both events saw 75 in the program, so the store came before either notification. The host's
    // figure is 75 / 100.
    EXPECT_EQ(effect.events, (std::vector<Event>{{"editor", kMix, 75, 75},
                                                  {"automate", kMix, 0.75f, 75}}));
}

TEST(CAAUParameter, SetValueWithoutAnEditorStillAutomatesTheHost) {
    RecordingEffect effect;
    CAAUParameter(&effect, kMix, 0, 0).SetValue(nullptr, nullptr, 25);
    EXPECT_EQ(effect.events, (std::vector<Event>{{"automate", kMix, 0.25f, 25}}));
}

TEST(CAAUParameter, IdOutsideTheTableGivesAnInertDescriptor) {
    RecordingEffect effect;
    // 19 is the first index past the table. Where long has 64 bits, 1L << 32 becomes 0 when cut to
    // 32 bits, so a range check made after narrowing would take it for parameter 0.
    for (long id : {-1L, 19L, 100000L, 1L << 32, LONG_MAX}) {
        SCOPED_TRACE(id);
        const CAAUParameter p(&effect, id, 0, 0);
        EXPECT_STREQ(p.GetName(), "");
        EXPECT_EQ(p.GetValue(), 0);
        // Writing through such a descriptor must reach neither the editor nor the host.
        p.SetValue(nullptr, nullptr, 3);
        EXPECT_TRUE(effect.events.empty());
    }
}

// ---- listener -----------------------------------------------------------------------------

struct Delivery {
    void* object;
    long id;
    float value;
    bool operator==(const Delivery&) const = default;
};

// Logs what the listener delivers and can run extra code in the middle of a delivery.
struct Recorder {
    std::vector<Delivery> deliveries;
    std::function<void(const Delivery&)> during;  // runs inside each callback

    // Static so that it fits the listener's callback type; the recorder itself arrives as the user
    // data.
    static void Callback(void* userData, void* object, long id, float value) {
        auto* self = static_cast<Recorder*>(userData);
        self->deliveries.push_back({object, id, value});
        // The argument refers into the vector, so the hook must not cause a nested delivery that
        // could make the vector grow.
        if (self->during) self->during(self->deliveries.back());
    }
    // Empties the log while returning it, so the next check sees only what came later.
    std::vector<Delivery> Take() { return std::exchange(deliveries, {}); }
};

class ListenerTest : public testing::Test {
protected:
    Recorder recorder;
    // Declared after the recorder whose address it holds, so it is also destroyed first.
    // kNumParams limits the identifiers it accepts.
    OrnuListener listener{&Recorder::Callback, &recorder, kNumParams};
    // Only their addresses matter, as the identity of the observing object; the values are not
    // used.
    int a = 0, b = 0, c = 0;  // stand-ins for controls
};

TEST_F(ListenerTest, DeliversInArrivalOrderToEachObjectInOrderOfAddition) {
    listener.Add(kMix, &a);
    listener.Add(kMix, &b);
    listener.Add(kMix, &a);  // duplicates are kept
    listener.Add(5, &c);
    listener.Notify(kMix, 1);
    listener.Notify(5, 2);
    listener.Notify(kMix, 3);
    listener.DoCallbacks();
    // Changes come in arrival order, and within each change the objects in the order they were
    // added: three, then one, then three deliveries.
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&a, 0, 1}, {&b, 0, 1}, {&a, 0, 1},
                                                      {&c, 5, 2},
                                                      {&a, 0, 3}, {&b, 0, 3}, {&a, 0, 3}}));
    listener.DoCallbacks();
    EXPECT_TRUE(recorder.Take().empty()) << "the queue is empty after delivery";
}

TEST_F(ListenerTest, ThreeChangesOfOneParameterGiveThreeCallbacksInOrder) {
    listener.Add(3, &a);
    // As long as the queue has room, changes of one parameter are not merged.
    for (float v : {0.1f, 0.2f, 0.3f}) listener.Notify(3, v);
    listener.DoCallbacks();
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&a, 3, 0.1f}, {&a, 3, 0.2f}, {&a, 3, 0.3f}}));
}

TEST_F(ListenerTest, NotificationsForParametersWithoutObjectsAreDroppedAtOnce) {
    listener.Notify(1, 5);
    listener.Add(1, &a);  // too late for the change above
    listener.DoCallbacks();
    EXPECT_TRUE(recorder.Take().empty());

    // Identifiers outside the count are ignored by both Add and Notify.
    for (long id : {-1L, long(kNumParams), LONG_MAX, LONG_MIN}) {
        listener.Add(id, &b);
        listener.Notify(id, 1);
    }
    listener.DoCallbacks();
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(ListenerTest, ChangeMadeByACallbackIsDiscarded) {
    listener.Add(kMix, &a);
    // The change is made on the delivering thread, from inside the callback. It is dropped, so a
    // control that reports the value it was just given does not start an echo.
    recorder.during = [&](const Delivery&) { listener.Notify(kMix, 99); };
    listener.Notify(kMix, 1);
    listener.DoCallbacks();
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&a, 0, 1}}));
    // With the hook removed, a second drain shows that the 99 was discarded and not merely
    // postponed.
    recorder.during = nullptr;
    listener.DoCallbacks();
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(ListenerTest, ChangeFromAnotherThreadDuringDeliveryComesWithTheNextCall) {
    listener.Add(kMix, &a);
    recorder.during = [&](const Delivery&) {
        // The join makes the other thread finish its Notify while the delivery is still in
        // progress. If Notify waited for the delivery to end, this would deadlock.
        std::thread([&] { listener.Notify(kMix, 42); }).join();
    };
    listener.Notify(kMix, 1);
    listener.DoCallbacks();
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&a, 0, 1}}));
    // Otherwise the next delivery would queue yet another 42.
    recorder.during = nullptr;
    listener.DoCallbacks();
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&a, 0, 42}})) << "not left stale";
}

TEST_F(ListenerTest, AFullQueueIsDeliveredWhole) {
    listener.Add(kMix, &a);
    // Exactly as many changes as the queue holds; all must arrive singly and in order, with no
    // merging yet.
    for (size_t i = 0; i < OrnuListener::kQueueCapacity; ++i) listener.Notify(kMix, float(i));
    listener.DoCallbacks();
    const auto got = recorder.Take();
    ASSERT_EQ(got.size(), OrnuListener::kQueueCapacity);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].value, float(i));
}

TEST_F(ListenerTest, AfterAnOverflowEachChangedParameterGetsItsLatestValueOnce) {
    listener.Add(kMix, &a);
    listener.Add(5, &b);
    listener.Add(7, &c);  // never changed: nothing to tell it
    // Queued before the flood, so this change must survive the overflow caused by another
    // parameter.
    listener.Notify(5, 7);
    // The last value sent is the capacity plus 99, which is the only one parameter 0 may still
    // receive.
    for (size_t i = 0; i < OrnuListener::kQueueCapacity + 100; ++i) listener.Notify(kMix, float(i));
    listener.DoCallbacks();
    // After an overflow the order follows the parameter number and no longer the arrival: 0 comes
    // before 5, although 5 changed first.
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{
                                   {&a, 0, float(OrnuListener::kQueueCapacity + 99)}, {&b, 5, 7}}));
    listener.DoCallbacks();
    EXPECT_TRUE(recorder.Take().empty());

    // The queue works normally again afterwards.
    listener.Notify(5, 8);
    listener.DoCallbacks();
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&b, 5, 8}}));
}

TEST_F(ListenerTest, UpdateAllDeliversEveryObservedParametersCurrentValue) {
    RecordingEffect effect;
    // Written straight into the program with no Notify, so the values can only come from UpdateAll
    // reading the effect.
    effect.GetCurrentProgram()->SetParameter(2, 4);
    effect.GetCurrentProgram()->SetParameter(18, 9);
    listener.Add(18, &c);
    listener.Add(2, &a);
    listener.Add(2, &b);
    listener.UpdateAll(&effect);
    // Delivered at once, without DoCallbacks, and by parameter number: 2 comes before 18 although
    // 18 was added first.
    EXPECT_EQ(recorder.Take(), (std::vector<Delivery>{{&a, 2, 4}, {&b, 2, 4}, {&c, 18, 9}}));
}

// Host automation arrives on the audio thread and the editor's own thread at once, while the
// editor drains. Below the ring's capacity every change arrives, in order per producer; with a
// slow consumer the ring overflows, changes are merged, and every control still ends current.
TEST(ListenerConcurrency, ProducersOnSeveralThreadsAndOneConsumer) {
    struct Case {
        int changesEach;
        std::chrono::microseconds consumerPause;
        bool everyChangeArrives;
    };
    constexpr int kProducers = 3;
    // All three producers together send 3000 changes in the first case, so the ring cannot
    // overflow even if the consumer does not run until the end.
    static_assert(kProducers * 1000 < int(OrnuListener::kQueueCapacity));
    const Case cases[] = {{1000, std::chrono::microseconds(0), true},
                          {20000, std::chrono::microseconds(200), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changesEach);
        // Needs no lock: the callback runs inside DoCallbacks, which only this thread calls.
        std::map<long, std::vector<float>> seen;
        auto callback = [](void* user, void*, long id, float value) {
            (*static_cast<std::map<long, std::vector<float>>*>(user))[id].push_back(value);
        };
        OrnuListener listener(callback, &seen, kNumParams);
        int object = 0;
        // Registration is finished before the producers start, since a change to a parameter
        // nobody observes would be dropped.
        for (int p = 0; p < kProducers; ++p) listener.Add(p, &object);

        std::atomic<int> running{kProducers};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                // Counting starts at 1, so a stray 0 would stand out in the range check below.
                for (int i = 1; i <= c.changesEach; ++i) listener.Notify(p, float(i));
                // Decremented after the last Notify, so a count of zero means that all changes
                // have been sent.
                --running;
            });
        while (running > 0) {
            listener.DoCallbacks();
            std::this_thread::sleep_for(c.consumerPause);
        }
        for (auto& t : producers) t.join();
        // Catches what was sent after the loop's last drain; without it the final value could be
        // missing.
        listener.DoCallbacks();

        for (int p = 0; p < kProducers; ++p) {
            SCOPED_TRACE(p);
            const auto& values = seen[p];
            ASSERT_FALSE(values.empty());
            EXPECT_EQ(values.back(), float(c.changesEach)) << "the control ends current";
            // Merging may skip values, but whatever arrives must be one that was sent.
            for (float v : values) ASSERT_TRUE(v >= 1 && v <= float(c.changesEach)) << v;
            // How many changes get merged depends on timing, so the exact sequence is checked only
            // where no overflow can occur.
            if (!c.everyChangeArrives) continue;
            ASSERT_EQ(values.size(), size_t(c.changesEach));
            for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], float(i + 1));
        }
    }
}

}  // namespace
