// One way for a parameter change: every source stores the value, then tells whom the
// writers' table names, in its order; the outside doors refuse values that are not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "adaptor/OrnuAuBase.h"
#include "adaptor/OrnuEditor.h"
#include "effect/SoravelParameters.h"

namespace {

// Checks what ChangeParameter does with a value depending on who sends it. The tests send changes
// through a WitnessEffect, whose change hook, editor and host callback append words to one shared
// list, so the list holds the order in which they were reached. kRows gives for each source the
// expected list and whether values that are not finite are refused, and the tests walk that table.
// Each change gets a newly built effect, because the list is not cleared between changes.
constexpr int kMix = 0;
constexpr int kOscIndex = 18;

/// An effect that writes down, in order, everyone a change reaches.
class WitnessEffect : public OrnuAuBase {
public:
    WitnessEffect() : OrnuAuBase(&HostCallback, 1, &OrnuProgramBasic::Factory, astParamInfos) {
        setEditor(new Editor(this));
    }
    DataToGui* GetDataToGui() const override { return &m_data; }

    std::vector<std::string> told;

protected:
    void ParameterChanged(int id, float, const ParameterSideEffects& effects) override {
        // The port word depends on both the flag and the id, so a change of Mix does not record it
        // even if followsPort is set. Within one call it goes in before "subscribers", which fixes
        // their relative order.
        if (effects.followsPort && id == kOscIndex) told.push_back("port");
        if (effects.notifiesSubscribers) told.push_back("subscribers");
    }

private:
    class Editor : public OrnuEditor {
    public:
        explicit Editor(WitnessEffect* effect) : OrnuEditor(effect), m_effect(effect) {}
        void setParameter(int, float) override { m_effect->told.push_back("editor"); }

    private:
        WitnessEffect* m_effect;
    };

    static VstIntPtr HostCallback(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        // A call that arrives while the base constructor is still running finds no WitnessEffect
        // yet: the cast then gives null and nothing is written to a list that does not exist so
        // far.
        auto* self = e ? dynamic_cast<WitnessEffect*>(AudioEffect::fromAeffect(e)) : nullptr;
        if (self && opcode == audioMasterAutomate) self->told.push_back("automation");
        if (self && opcode == audioMasterUpdateDisplay) self->told.push_back("display");
        return 0;
    }

    // Mutable because GetDataToGui is const but hands out a pointer through which the data can be
    // changed.
    mutable DataToGui m_data;
};

struct Row {
    ParameterSource source;
    const char* name;
    std::vector<std::string> toldOfMix;  // a change of "Mix"
    bool refusesNotFinite;
};

// The writers of a parameter and whom each one's change reaches. Only the host's change of
// the OSC index moves the port (checked apart below).
const Row kRows[] = {
    {ParameterSource::Host, "host", {"editor", "subscribers"}, false},
    {ParameterSource::Editor, "editor", {"editor", "automation"}, false},
    {ParameterSource::GuiScript, "GUI script", {"editor", "automation"}, true},
    {ParameterSource::Script, "MIDI script", {"display"}, true},
    {ParameterSource::OscSet, "OSC /set", {"display"}, true},
    {ParameterSource::OscPath, "OSC registered path", {"display"}, true},
    {ParameterSource::Tracker, "another instance", {"display"}, true},
};

TEST(ParameterChange, EachSourceStoresAndTellsWhomItsRowNames) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        WitnessEffect effect;
        EXPECT_TRUE(effect.ChangeParameter(kMix, 75, row.source));
        EXPECT_EQ(effect.GetCurrentProgram()->GetParameter(kMix), 75);
        // Compares the whole list, so a missing, additional or reordered entry fails.
        EXPECT_EQ(effect.told, row.toldOfMix);
    }
}

TEST(ParameterChange, OnlyTheHostsChangeOfTheOscIndexMovesThePort) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        WitnessEffect effect;
        effect.ChangeParameter(kOscIndex, 3, row.source);
        const auto& told = effect.told;
        const bool moved = std::find(told.begin(), told.end(), "port") != told.end();
        EXPECT_EQ(moved, row.source == ParameterSource::Host);
    }
    WitnessEffect effect;
    effect.ChangeParameter(kOscIndex, 3, ParameterSource::Host);
    // The exact list also fixes that the editor hears of the change before the port moves.
    EXPECT_EQ(effect.told, (std::vector<std::string>{"editor", "port", "subscribers"}));
}

TEST(ParameterChange, ValuesThatAreNotFiniteAreRefusedAtTheOutsideDoors) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        for (float value : bad) {
            // A new effect for each value starts with an empty list and with Mix at its default of
            // 50, which the checks below rely on.
            WitnessEffect effect;
            // Sources that do not refuse are expected to answer true even for NaN; what they then
            // store is not compared.
            EXPECT_EQ(effect.ChangeParameter(kMix, value, row.source), !row.refusesNotFinite);
            EXPECT_EQ(OrnuAuBase::Accepts(row.source, value), !row.refusesNotFinite);
            if (row.refusesNotFinite) {
                EXPECT_EQ(effect.GetCurrentProgram()->GetParameter(kMix), 50) << "left alone";
                EXPECT_TRUE(effect.told.empty()) << "nobody told";
            }
        }
        // Finite values go in unclamped, the largest ones too.
        WitnessEffect effect;
        // The largest negative float is still finite, so each source must take it, and reading
        // back the same number shows that no range was applied.
        EXPECT_TRUE(effect.ChangeParameter(kMix, -std::numeric_limits<float>::max(), row.source));
        const float stored = effect.GetCurrentProgram()->GetParameter(kMix);
        EXPECT_EQ(stored, -std::numeric_limits<float>::max());
    }
}

TEST(ParameterChange, AnIdOutsideTheTableChangesNothing) {
    // Index 18 is the OSC index and is accepted above, so 19 is the nearest id that is too large,
    // as -1 is the nearest that is too small.
    for (int id : {-1, 19, 1000}) {
        WitnessEffect effect;
        EXPECT_FALSE(effect.ChangeParameter(id, 1, ParameterSource::Host)) << id;
        EXPECT_TRUE(effect.told.empty()) << id;
    }
}

}  // namespace
