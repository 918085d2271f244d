/*
 * Checks each parameter against a hand-written list of its index, id, LV2 symbol and port, stored
 * default and choice names. A parameterised suite runs every row through the processor's
 * registration, the LV2 control port table, the engine's choice counts and the saved state's XML.
 * Further tests check that the list covers the whole set with the gain-reduction meter first. They
 * also check that each tapered row's value-to-display function and its inverse undo each other.
 */
#include "ProcessorTestSupport.h"
#include "StateBlobTestSupport.h"

#include "OstrelMkIIConstants.h"
#include "OstrelMkIILv2Ports.h"

#include "support/ReadableParamNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// What saved sessions and LV2 hosts hold on to, written out by hand: the processor, the LV2 port
// table and the engine are all made from the parameter table, and each must still give these.
namespace
{
struct PinnedParameter
{
    int index;
    const char* id;
    const char* lv2Symbol;
    // The LV2 port number; in these rows it is the index plus 6, and the meter's port 16 follows
    // Mix at 15.
    uint32_t lv2Port;
    float defaultValue; // stored: a choice's index, or the setting 0..1
    std::vector<const char*> choices;
};

// Lets gtest name a failing row by its index and id instead of dumping its bytes.
void PrintTo(const PinnedParameter& p, std::ostream* os)
{
    *os << p.index << " " << p.id;
}

const std::vector<PinnedParameter> pinned{
    {0, "Power", "power", 6, 1.0f, {"Off", "On"}},
    {1, "Peak Rec", "peak_rec", 7, 0.0f, {}},
    {2, "Gain", "gain", 8, 0.25f, {}},
    {3, "Mode", "mode", 9, 0.0f, {"Compress", "Limit"}},
    {4, "VULevel", "vu_level", 10, 1.0f, {"Input", "GainRed", "Output"}},
    {5, "Ext Sidechain", "ext_sidechain", 11, 0.0f, {"Off", "On"}},
    {6, "Emphasis", "emphasis", 12, 0.8f, {}},
    {7, "Cell Select", "cell_select", 13, 0.0f, {"Cell A", "Cell B", "Cell C"}},
    {8, "Makeup", "makeup", 14, 0.5f, {}},
    {9, "Mix", "mix", 15, 1.0f, {}},
};

juce::StringArray texts(const std::vector<const char*>& choices)
{
    juce::StringArray result;
    for (auto* c : choices)
        result.add(c);
    return result;
}

class PinnedParameters : public ::testing::TestWithParam<PinnedParameter>
{
};

TEST_P(PinnedParameters, ProcessorRegistersThemAtTheirIndexWithTheirIdDefaultAndChoices)
{
    OstrelMkIIProcessor processor;
    const auto& pin = GetParam();
    auto* p = processor.parameter(pin.index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(processor.parameterId(pin.index), juce::String(pin.id));
    EXPECT_EQ(p->getParameterID(), juce::String(pin.id));
    EXPECT_EQ(p->getName(100), juce::String(pin.id));
    EXPECT_TRUE(p->getLabel().isEmpty());
    // Hosts list the meter first, then the inputs in index order.
    EXPECT_EQ(processor.getParameters()[pin.index + 1], p);
    // The default is compared in its stored form: VULevel's normalised default of 0.5 converts to
    // index 1, while continuous parameters store 0..1 as is.
    EXPECT_FLOAT_EQ(p->convertFrom0to1(p->getDefaultValue()), pin.defaultValue);

    // A parameter is a choice parameter exactly when its row lists choices, and then the names and
    // their order must match.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p);
    if (pin.choices.empty())
    {
        EXPECT_EQ(choice, nullptr);
        return;
    }
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->choices, texts(pin.choices));
}

TEST_P(PinnedParameters, LV2PortKeepsItsSymbolAndIndex)
{
    const auto& pin = GetParam();
    // controlPorts is indexed by parameter index, and each entry repeats its own index.
    const auto& port = OstrelMkIILv2::controlPorts[static_cast<size_t>(pin.index)];
    EXPECT_EQ(port.index, pin.index);
    EXPECT_STREQ(port.lv2Symbol, pin.lv2Symbol);
    EXPECT_EQ(OstrelMkIILv2::controlPortIndex(pin.index), pin.lv2Port);
}

TEST_P(PinnedParameters, EngineLimitsToTheChoiceCount)
{
    const auto& pin = GetParam();
    // Continuous parameters have a choice count of 0.
    EXPECT_EQ(QVA::OstrelMkII::numChoices[static_cast<size_t>(pin.index)],
              static_cast<int>(pin.choices.size()));
}

TEST_P(PinnedParameters, StateKeepsTheDefaultUnderTheId)
{
    OstrelMkIIProcessor processor;
    const auto& pin = GetParam();
    const auto blob = saveState(processor);
    const auto xml = QVA::StateBlob::parse(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    // The state XML holds one child per parameter, found by its id attribute, with the stored
    // value rather than the normalised one.
    auto* child = xml->getChildByAttribute("id", pin.id);
    ASSERT_NE(child, nullptr) << xmlTextOf(blob);
    EXPECT_FLOAT_EQ(static_cast<float>(child->getDoubleAttribute("value")), pin.defaultValue);
}

INSTANTIATE_TEST_SUITE_P(All, PinnedParameters, ::testing::ValuesIn(pinned), ReadableParamName());

TEST(PinnedParameterSet, HasNoMoreAndNoFewerParametersAndTheMeterComesFirst)
{
    OstrelMkIIProcessor processor;
    EXPECT_EQ(processor.getNumInputParameters(), static_cast<int>(pinned.size()));
    EXPECT_EQ(QVA::OstrelMkII::parameterTable.size(), pinned.size());
    EXPECT_EQ(QVA::OstrelMkII::numChoices.size(), pinned.size());
    // The host's list is the inputs plus the one meter.
    EXPECT_EQ(processor.getParameters().size(), static_cast<int>(pinned.size()) + 1);

    ASSERT_EQ(processor.getNumMeterParameters(), 1);
    EXPECT_EQ(processor.getParameters()[0], processor.meterParameter(0));
    EXPECT_EQ(processor.meterParameter(0)->getParameterID(), "Gain Reduction");
    EXPECT_EQ(OstrelMkIILv2::gainReduction, 16u);
}

TEST(PinnedParameterSet, ATaperedSettingMapsBothWaysAndReadsItsOwnFigureBack)
{
    for (const auto& row : QVA::OstrelMkII::parameterTable)
    {
        // A row has both mapping functions or neither.
        ASSERT_EQ(row.valueToDisplay == nullptr, row.displayToValue == nullptr) << row.id;
        if (row.valueToDisplay == nullptr)
            continue;
        // A round trip at each of these points, ends included, must return the value within 1e-9.
        for (const double value : {0.0, 0.05, 0.333967, 0.5, 0.95, 1.0})
            EXPECT_NEAR(row.displayToValue(row.valueToDisplay(value)), value, 1e-9)
                << row.id << " at " << value;
    }
}
} // namespace
