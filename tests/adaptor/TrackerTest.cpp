// The instance tracker: cross-instance parameter and flag access by OSC index.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/OrnuInstanceTracker.h"
#include "effect/SoravelParameters.h"

namespace {

// Drives the static instance list with effects that differ in their OSC index and checks which of
// them a write or read reaches. Writes go to all instances with that index, reads answer from the
// match added first, and without a match they give 0. The list outlives a single test, so
// instances must be taken out again, which Registered does in its destructor. Parameter writes
// show in the value and in a count of display updates, flag writes in the flag itself.
constexpr int kOSCIndex = 18;
constexpr int kMix = 0;

class TrackedEffect : public OrnuAuBase {
public:
    explicit TrackedEffect(float oscIndex)
        : OrnuAuBase(&HostCallback, 1, &OrnuProgramBasic::Factory, astParamInfos) {
        // Sets the index straight on the program and not through the tracker, so the display count
        // still starts at 0.
        GetCurrentProgram()->SetParameter(kOSCIndex, oscIndex);
    }
    DataToGui* GetDataToGui() const override { return &m_data; }
    float Value(int parameter) const { return GetCurrentProgram()->GetParameter(parameter); }

    // Atomic because in the concurrency test several threads write through the tracker, and the
    // host callback can then run on any of them.
    std::atomic<int> displayUpdates{0};

private:
    static VstIntPtr HostCallback(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        // While the base constructor runs, the object is not yet a TrackedEffect and the cast
        // gives null, so the counter is not touched before it is initialised.
        if (opcode == audioMasterUpdateDisplay && e)
            if (auto* self = dynamic_cast<TrackedEffect*>(AudioEffect::fromAeffect(e)))
                ++self->displayUpdates;
        return 0;
    }

    mutable DataToGui m_data;
};

/// An instance that is registered for as long as it lives, as the effect does it.
struct Registered {
    // The member is complete before the constructor body adds it, and the destructor body removes
    // it before the member is destroyed. The list therefore does not hold a half-built or dead
    // effect.
    explicit Registered(float oscIndex) : effect(oscIndex) { OrnuInstanceTracker::AddInstance(&effect); }
    ~Registered() { OrnuInstanceTracker::RemoveInstance(&effect); }
    TrackedEffect effect;
};

TEST(InstanceTracker, WritesReachEveryMatchAndReadsAnswerTheFirstAdded) {
    Registered first(3), second(3), other(4);
    OrnuInstanceTracker::SetParameterOnAllByOSCIndex(3, kMix, 80);
    EXPECT_EQ(first.effect.Value(kMix), 80);
    EXPECT_EQ(second.effect.Value(kMix), 80);
    EXPECT_EQ(other.effect.Value(kMix), 50) << "the table default stays";
    EXPECT_EQ(first.effect.displayUpdates, 1);
    EXPECT_EQ(second.effect.displayUpdates, 1);
    EXPECT_EQ(other.effect.displayUpdates, 0);

    // Different values, set past the tracker, let the read show which instance answered.
    first.effect.GetCurrentProgram()->SetParameter(kMix, 11);
    second.effect.GetCurrentProgram()->SetParameter(kMix, 22);
    EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(3, kMix), 11);
    // The destructor of first will remove it a second time, which is allowed: removing an unlisted
    // instance does nothing.
    OrnuInstanceTracker::RemoveInstance(&first.effect);
    EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(3, kMix), 22);
}

TEST(InstanceTracker, MatchesOnlyTheExactOSCIndex) {
    // The instance with 2.5 would be found under 2 if its index were cut off and under 3 if it
    // were rounded up, so both numbers are tried below and must find nothing.
    Registered fractional(2.5f), zero(0), hundred(100);
    struct Case {
        int oscIndex;
        const TrackedEffect* match;
    };
    const Case cases[] = {
        {2, nullptr}, {3, nullptr},  // 2.5 is never matched
        {0, &zero.effect}, {100, &hundred.effect}, {-1, nullptr}, {INT_MAX, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oscIndex);
        OrnuInstanceTracker::SetParameterOnAllByOSCIndex(c.oscIndex, kMix, 33);
        for (const TrackedEffect* e : {&fractional.effect, &zero.effect, &hundred.effect}) {
            // With match null the comparison is false for all three instances, so each must still
            // hold the default of 50.
            EXPECT_EQ(e->Value(kMix), e == c.match ? 33 : 50);
            // Puts the default back for the next case, directly on the program so that no display
            // update is counted.
            e->GetCurrentProgram()->SetParameter(kMix, 50);
        }
        EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(c.oscIndex, kOSCIndex),
                  c.match ? c.match->Value(kOSCIndex) : 0);
    }
    EXPECT_EQ(fractional.effect.displayUpdates, 0);
}

TEST(InstanceTracker, ParametersAndFlagsOutsideTheirRangesAreRejected) {
    Registered instance(7);
    for (int parameter : {-1, 19, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(parameter);
        OrnuInstanceTracker::SetParameterOnAllByOSCIndex(7, parameter, 1);
        // Index 7 does have an instance, so the 0 comes from the refused parameter and not from a
        // missing match.
        EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(7, parameter), 0);
    }
    // A refused write must not land on a neighbouring parameter either. All values are still the
    // table's defaults, except the OSC index, which the constructor set to 7.
    for (int p = 0; p < kNumParams; ++p)
        EXPECT_EQ(instance.effect.Value(p), p == kOSCIndex ? 7 : astParamInfos[p].defaultValue);
    EXPECT_EQ(instance.effect.displayUpdates, 0);

    // Flags start at 1 because a refused write would have stored 0 and a refused read answers 0,
    // so an access that went through would be visible.
    for (auto& f : instance.effect.GetDataToGui()->guiBoolValues) f = 1;
    // The flags run from 0 to 7, which makes -1 and 8 the nearest values outside.
    for (int flag : {-1, 8, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(flag);
        OrnuInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(7, flag, 0);
        EXPECT_EQ(OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(7, flag), 0);
    }
    for (auto& f : instance.effect.GetDataToGui()->guiBoolValues) EXPECT_EQ(f.load(), 1);
}

TEST(InstanceTracker, ValuesThatAreNotFiniteChangeNothing) {
    Registered a(7), b(7);
    for (float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(value);
        OrnuInstanceTracker::SetParameterOnAllByOSCIndex(7, kMix, value);
        EXPECT_EQ(a.effect.Value(kMix), 50);
        EXPECT_EQ(b.effect.Value(kMix), 50);
    }
    // The counts only grow, so a sum of 0 means that neither instance was told anything.
    EXPECT_EQ(a.effect.displayUpdates + b.effect.displayUpdates, 0);
    OrnuInstanceTracker::SetParameterOnAllByOSCIndex(7, kMix, -std::numeric_limits<float>::max());
    EXPECT_EQ(b.effect.Value(kMix), -std::numeric_limits<float>::max()) << "finite values go in unclamped";
}

TEST(InstanceTracker, FlagsBecomeOneForAnyNonZeroValueOnEveryMatch) {
    Registered a(5), b(5), c(6);
    // 7, -1 and INT_MIN must all be stored as 1. The 0 follows a 1, so it shows that a flag can be
    // cleared. INT_MIN has no bits set in its lower bytes and would turn into 0 if it were
    // narrowed before the comparison.
    for (int value : {7, -1, 1, 0, INT_MIN}) {
        SCOPED_TRACE(value);
        OrnuInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(5, 7, value);
        EXPECT_EQ(a.effect.GetDataToGui()->guiBoolValues[7].load(), value != 0 ? 1 : 0);
        EXPECT_EQ(b.effect.GetDataToGui()->guiBoolValues[7].load(), value != 0 ? 1 : 0);
        EXPECT_EQ(OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(5, 7), value != 0 ? 1 : 0);
    }
    EXPECT_EQ(c.effect.GetDataToGui()->guiBoolValues[7].load(), 0);
    // Flag 0 is set on the first instance alone, so an answer of 1 cannot have come from the
    // second.
    a.effect.GetDataToGui()->guiBoolValues[0] = 1;
    EXPECT_EQ(OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(5, 0), 1) << "first added";
    EXPECT_EQ(OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(9, 0), 0) << "no match";
}

TEST(InstanceTracker, RemovalErasesEveryEntryOfTheInstance) {
    TrackedEffect effect(9);
    OrnuInstanceTracker::AddInstance(&effect);
    // Adding does not look for duplicates, so the effect is now listed twice and one write reaches
    // it twice.
    OrnuInstanceTracker::AddInstance(&effect);
    OrnuInstanceTracker::SetParameterOnAllByOSCIndex(9, kMix, 60);
    EXPECT_EQ(effect.displayUpdates, 2) << "one per entry, as listed";
    OrnuInstanceTracker::RemoveInstance(&effect);
    OrnuInstanceTracker::SetParameterOnAllByOSCIndex(9, kMix, 70);
    EXPECT_EQ(effect.Value(kMix), 60);
    // An entry left behind would answer 60 here, so 0 shows that the single removal took out both.
    EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(9, kMix), 0);
    OrnuInstanceTracker::RemoveInstance(&effect);  // not listed: nothing happens
}

// Instances come and go on host threads while scripts of other instances reach them: an
// instance must never be touched after its removal has returned (it is destroyed next).
TEST(InstanceTracker, ConcurrentMembershipChangesReadsAndWritesAreSafe) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Threads 0 and 2 use index 20 and thread 1 uses index 21, so one index has two threads adding
    // and removing at the same time.
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 3000; ++i) {
                // Lives for one round: it is added here, and removed and destroyed at the end of
                // the loop body while other threads may be searching the list.
                auto instance = std::make_unique<Registered>(float(20 + t % 2));
                OrnuInstanceTracker::SetGUIBoolValueOnAllByOSCIndex(20 + t % 2, t, 1);
            }
        });
    // One thread for each of the two indexes. They run until told to stop, so they overlap with
    // the membership changes for as long as those last.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&stop, t] {
            float sum = 0;
            while (!stop) {
                OrnuInstanceTracker::SetParameterOnAllByOSCIndex(20 + t, kMix, float(t));
                sum += OrnuInstanceTracker::GetParameterFromAllByOSCIndex(20 + t, kMix);
                sum += float(OrnuInstanceTracker::GetGUIBoolValueFromAllByOSCIndex(20 + t, 0));
            }
            // Each term is 0 or more: Mix is 50, 0 or 1, a flag is 0 or 1, and no match gives 0. A
            // NaN would fail the comparison as well.
            EXPECT_GE(sum, 0);
        });
    // The first three threads end by themselves and are joined first. The other two loop until
    // stop is set, so joining them before that would hang the test.
    for (int t = 0; t < 3; ++t) threads[size_t(t)].join();
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
    // Asks for the OSC index because an entry left in the list would answer 20 or 21 and could not
    // be taken for the 0 of no match.
    EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(20, kOSCIndex), 0);
    EXPECT_EQ(OrnuInstanceTracker::GetParameterFromAllByOSCIndex(21, kOSCIndex), 0);
}

}  // namespace
