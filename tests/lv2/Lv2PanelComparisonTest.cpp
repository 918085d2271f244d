// The panel's side of the A/B comparison, with the product's own processor as the panel's model
// and the messages as a host carries them to the plug-in: asked for on opening, sent once per
// change the user makes, taken from the plug-in without an undo step and without an echo.
#include "Lv2TestHost.h"
#include "Lv2TestMessages.h"
#include "OstrelMkIILv2PanelComparison.h"
#include "OstrelMkIIProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace Lv2TestMessages;

// The fixture wires a PanelComparison to the processor's edit session. Its send callback copies
// every outgoing atom, header included, into sent, so each test can count and decode what the
// panel would send to the plug-in.
class Lv2PanelComparison : public ::testing::Test
{
protected:
    Lv2PanelComparison()
        : link(model.editSession(), urids.feature,
               [this](const LV2_Atom& message)
               {
                   // An atom's size excludes its header, so the copy covers sizeof(LV2_Atom) plus
                   // message.size bytes.
                   const auto* bytes = reinterpret_cast<const uint8_t*>(&message);
                   sent.emplace_back(bytes, bytes + sizeof(LV2_Atom) + message.size);
               })
    {
    }

    juce::RangedAudioParameter& parameter(int index) { return *model.parameter(index); }

    // What the user does on the panel: one step that moves a parameter.
    void turn(int index, float normalised)
    {
        // Wrapping the change in performStep makes it one undoable step, which the tests below
        // rely on through canUndo.
        model.editSession().performStep(model.parameterId(index),
                                        [&] { parameter(index).setValueNotifyingHost(normalised); });
    }

    std::vector<float> inactiveValues()
    {
        const auto inactive = model.editSession().getInactiveSetting();
        return {inactive.values.begin(), inactive.values.begin() + inactive.numValues};
    }

    // Reads each parameter's normalised value in index order, the same order as the comparison's
    // values.
    std::vector<float> activeValues()
    {
        std::vector<float> values;
        for (int i = 0; i < OstrelMkIIParameters::count; ++i)
            values.push_back(parameter(i).getValue());
        return values;
    }

    void receive(const Forged& message)
    {
        // The length passed is the whole atom, header plus body.
        link.receive(&message.atom(), sizeof(LV2_Atom) + message.atom().size);
    }

    juce::ScopedJuceInitialiser_GUI juceLibrary;
    Lv2TestHost::UridMap urids;
    OstrelMkIIProcessor model;
    std::vector<std::vector<uint8_t>> sent;
    // Members are initialised in declaration order, so the JUCE library, the URID map and the
    // model all exist before link's constructor takes the edit session and the map feature from
    // them.
    OstrelMkIILv2::PanelComparison link;
};

TEST_F(Lv2PanelComparison, OpeningAsksThePluginForItsComparisonAndSendsNothingElse)
{
    turn(OstrelMkIIParameters::gain, 0.6f); // the panel's model is not fresh, yet it is no news
    link.open();
    // Opening sends exactly one message, a patch:Get; the knob turned before opening is not sent.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(isComparisonGet(urids.feature, sent[0]));
    // Polling with no change since opening adds nothing.
    link.poll();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Lv2PanelComparison, EachChangeTheUserMakesIsSentOnceAsTheWholeComparison)
{
    link.open();
    // Drops the Get from opening so that only the action's own messages are counted.
    sent.clear();
    const struct
    {
        const char* what;
        std::function<void()> act;
    } actions[] = {
        {"switch to B", [this] { model.editSession().switchSlot(); }},
        {"copy B to A", [this] { model.editSession().copySlot(1, 0); }},
        {"a knob, then switch to A",
         [this]
         {
             turn(OstrelMkIIParameters::peakRec, 0.9f);
             model.editSession().switchSlot();
         }},
        {"undo the switch", [this] { model.editSession().undo(); }},
    };
    for (const auto& action : actions)
    {
        action.act();
        link.poll();
        // Polling a second time without a new change must not repeat the message, so each change
        // is sent exactly once.
        link.poll();
        ASSERT_EQ(sent.size(), 1u) << action.what;
        const auto message = readComparisonSet(urids.feature, sent[0]);
        ASSERT_TRUE(message.has_value()) << action.what;
        EXPECT_EQ(message->slot, model.editSession().getActiveSlot()) << action.what;
        // The message carries the whole comparison: the active slot and every inactive value.
        EXPECT_EQ(message->values, inactiveValues()) << action.what;
        sent.clear();
    }
    turn(OstrelMkIIParameters::mix, 0.3f);
    link.poll();
    // Turning a knob alone changes the active setting, which travels through the ports, so the
    // comparison is not sent.
    EXPECT_TRUE(sent.empty()) << "a knob alone changes the ports, not the comparison";
}

TEST_F(Lv2PanelComparison, ThePluginsComparisonIsTakenWithoutAStepAndNotSentBack)
{
    link.open();
    turn(OstrelMkIIParameters::gain, 0.7f);
    ASSERT_TRUE(model.editSession().canUndo());
    const auto active = activeValues();
    sent.clear();

    // Slot 1 and ten inactive values, one per parameter.
    const Comparison restored{1, {0.0f, 0.5f, 0.1f, 1.0f, 0.0f, 1.0f, 0.2f, 0.5f, 0.3f, 0.9f}};
    receive(comparisonSet(urids.feature, restored));
    EXPECT_EQ(model.editSession().getActiveSlot(), 1);
    EXPECT_EQ(inactiveValues(), restored.values);
    EXPECT_EQ(activeValues(), active) << "the active setting is the ports'";
    EXPECT_FALSE(model.editSession().canUndo()) << "earlier steps do not lead back from a restored state";
    link.poll();
    EXPECT_TRUE(sent.empty()) << "what came from the plug-in is not sent back";

    // Switching now brings the restored setting onto the panel's controls, and tells the plug-in.
    model.editSession().switchSlot();
    EXPECT_EQ(activeValues(), restored.values);
    link.poll();
    ASSERT_EQ(sent.size(), 1u);
    const auto message = readComparisonSet(urids.feature, sent[0]);
    ASSERT_TRUE(message.has_value());
    // After the switch the active slot is 0, and the poll reports it in the one message sent.
    EXPECT_EQ(message->slot, 0);
}

TEST_F(Lv2PanelComparison, AMessageThatCannotBeReadChangesNothing)
{
    link.open();
    turn(OstrelMkIIParameters::gain, 0.7f);
    // The version is read after the knob turn, so any message taken below would change it.
    const auto version = model.editSession().getComparisonVersion();
    auto ramp = std::vector<float>(10, 0.5f);
    auto withNan = ramp;
    withNan[2] = std::numeric_limits<float>::quiet_NaN();
    auto nine = ramp;
    nine.pop_back();
    // A NaN, nine values, slot 2, Int elements, and a patch:Get the panel has no answer for. None
    // of them may be applied.
    for (const auto& message :
         {comparisonSet(urids.feature, {1, withNan}), comparisonSet(urids.feature, {1, nine}),
          comparisonSet(urids.feature, {2, ramp}), comparisonSet(urids.feature, {1, ramp}, LV2_ATOM__Int),
          comparisonGet(urids.feature)})
        receive(message);
    EXPECT_EQ(model.editSession().getComparisonVersion(), version);
    EXPECT_EQ(model.editSession().getActiveSlot(), 0);
    // Unlike a restored comparison, a refused message leaves the undo history in place.
    EXPECT_TRUE(model.editSession().canUndo());
}
} // namespace
