/*
 * Checks the product processor's factory programs: how many there are, their names and stored
 * values, what out-of-range indices give, and the rule that drops one program change after
 * creation and one after the first preparation unless a block has run. A listener counts what the
 * host hears when a program loads, and raw values show that choice parameters land on their
 * indices. Each test builds its own processor, so no state carries from one test to the next.
 */
#include "ProcessorTestSupport.h"

#include "support/ExpectedPrograms.h"

#include <gtest/gtest.h>

namespace
{
TEST(Programs, TwentyOneFactoryProgramsInOrderWithClampedNames)
{
    OstrelMkIIProcessor processor;
    const auto names = expectedProgramNames();
    ASSERT_EQ(processor.getNumPrograms(), 21);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ(processor.getProgramName(i), names[i]);
        EXPECT_EQ(processor.getProgram(i).index, i);
        EXPECT_EQ(processor.getProgram(i).numValues, 10);
    }
    // Index 21 is one past the last program and -1 is one before the first; both must still give a
    // name instead of failing.
    EXPECT_EQ(processor.getProgramName(21), "Pump");
    EXPECT_EQ(processor.getProgramName(-1), "Default");
}

TEST(Programs, DefaultProgramHoldsExactlyTheParameterDefaults)
{
    OstrelMkIIProcessor processor;
    for (int i = 0; i < 10; ++i)
    {
        auto& p = parameter(processor, processor.parameterId(i));
        // getDefaultValue is normalised, so program 0 must store normalised values for this
        // comparison to hold.
        EXPECT_FLOAT_EQ(processor.getProgram(0).values[static_cast<size_t>(i)], p.getDefaultValue()) << i;
    }
}

TEST(Programs, FirstChangeAfterCreationIsDroppedThenIndicesAreClamped)
{
    OstrelMkIIProcessor processor;
    // The first change after construction is dropped, so the index stays 0 and Gain keeps its
    // normalised 0.25. Later changes clamp: 25 loads program 20 (Gain 1.0) and -3 loads program 0.
    processor.setCurrentProgram(20);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.25f);

    processor.setCurrentProgram(25);
    EXPECT_EQ(processor.getCurrentProgram(), 20);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 1.0f);
    processor.setCurrentProgram(-3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.25f);
}

TEST(Programs, FirstPreparationDropsTheNextChangeUnlessABlockRan)
{
    OstrelMkIIProcessor dropped;
    // This spends the change that is dropped after creation, so the only drop left to test is the
    // one the preparation arms.
    dropped.setCurrentProgram(0);
    dropped.prepareToPlay(48000.0, 64);
    dropped.setCurrentProgram(5);
    EXPECT_EQ(dropped.getCurrentProgram(), 0);

    OstrelMkIIProcessor applied;
    applied.setCurrentProgram(0);
    applied.prepareToPlay(48000.0, 64);
    // One block clears the drop armed by the preparation, so program 5 loads and its Mode reads
    // Limit.
    runBlock(applied);
    applied.setCurrentProgram(5);
    EXPECT_EQ(applied.getCurrentProgram(), 5);
    EXPECT_EQ(parameter(applied, "Mode").getCurrentValueAsText(), "Limit");
}

struct NotificationCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    int values = 0;
    int gestures = 0;
};

TEST(Programs, Hefty808ShowsItsTextsWithTenNotificationsAndNoGestures)
{
    OstrelMkIIProcessor processor;
    // This spends the dropped change before the listener attaches, so the counts below belong to
    // program 10 alone.
    processor.setCurrentProgram(0);
    NotificationCounter host;
    processor.addListener(&host);
    processor.setCurrentProgram(10);
    processor.removeListener(&host);

    // One value notification for each of the 10 parameters, and loading a program begins no
    // gesture.
    EXPECT_EQ(host.values, 10);
    EXPECT_EQ(host.gestures, 0);
    const std::pair<const char*, const char*> expected[] = {
        {"Peak Rec", "9.86"},     {"Gain", "57.97"},        {"Mode", "Limit"}, {"Emphasis", "0.33"},
        {"Makeup", "-8.3"},       {"Mix", "39.82"},         {"Power", "On"},   {"VULevel", "GainRed"},
        {"Ext Sidechain", "Off"}, {"Cell Select", "Cell A"}};
    for (const auto& [id, text] : expected)
        EXPECT_EQ(parameter(processor, id).getCurrentValueAsText(), juce::String(text)) << id;
}

TEST(Programs, CellAndModeChoicesLandOnTheirIndices)
{
    OstrelMkIIProcessor processor;
    processor.setCurrentProgram(0);
    processor.setCurrentProgram(12); // Beat Glue: Limit, Cell B
    // Raw values show the choice index directly: Limit and Cell B are both 1, and Cell C is 2.
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("Cell Select")->load(), 1.0f);
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("Mode")->load(), 1.0f);
    processor.setCurrentProgram(16); // Sibilant Vox: Cell C
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("Cell Select")->load(), 2.0f);
}
} // namespace
