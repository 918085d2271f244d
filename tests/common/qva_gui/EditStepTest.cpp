/*
 * Tests that knob drags in the small editor become undo steps. One finished gesture makes one step
 * named after its parameter, and the host hears exactly one gesture begin and one end. A gesture
 * cut short by closing the editor is still ended and recorded, and a press without movement
 * records nothing. A listener on the Level parameter counts the starts and ends.
 */
#include "EditorTestSupport.h"

namespace
{
// Counts the gestures a host hears of on one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    // Counts a start in begun and an end in ended; value changes are ignored.
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
    int begun = 0;
    int ended = 0;
};

class EditSteps : public ::testing::Test
{
protected:
    // The counter is attached for each test and detached in TearDown, before the fixture's members
    // are destroyed.
    void SetUp() override { level().addListener(&gestures); }
    void TearDown() override { level().removeListener(&gestures); }

    juce::RangedAudioParameter& level() { return *processor.parameters.getParameter("Level"); }

    // Members are built in order: the home, then the processor, then an editor on it; the editor
    // is held by pointer so a test can close it early.
    TemporaryHome home;
    SmallProcessor processor;
    std::unique_ptr<SmallEditor> editor = std::make_unique<SmallEditor>(processor);
    GestureCounter gestures;
};

TEST_F(EditSteps, ADragIsOneStepNamedAfterItsParameter)
{
    auto& knob = *editor->knobs[0];
    const juce::Point<float> start{20.0f, 20.0f};
    knob.mouseDown(syntheticEvent(knob, start, PeerMouse::left));
    for (int i = 1; i <= 5; ++i)
        knob.mouseDrag(syntheticEvent(knob, start - juce::Point<float>(0.0f, 10.0f * i), PeerMouse::left));
    EXPECT_FALSE(processor.editSession().canUndo()) << "the step is recorded when the gesture ends";
    knob.mouseUp(syntheticEvent(knob, start - juce::Point<float>(0.0f, 50.0f), PeerMouse::left));
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Level");
    EXPECT_EQ(std::make_pair(gestures.begun, gestures.ended), std::make_pair(1, 1));

    editor->undoLastStep();
    // Undo returns Level to 0.25, the value it had before the drag.
    EXPECT_FLOAT_EQ(level().getValue(), 0.25f);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25) << "the knob follows at once";
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST_F(EditSteps, AGestureLeftOpenByAClosingPanelIsEndedAndRecorded)
{
    auto& knob = *editor->knobs[0];
    const juce::Point<float> start{20.0f, 20.0f};
    knob.mouseDown(syntheticEvent(knob, start, PeerMouse::left));
    knob.mouseDrag(syntheticEvent(knob, start - juce::Point<float>(0.0f, 40.0f), PeerMouse::left));
    const auto moved = level().getValue();
    ASSERT_NE(moved, 0.25f);
    // Closing the editor during the drag must end the open gesture and record the step itself.
    editor.reset();

    EXPECT_EQ(std::make_pair(gestures.begun, gestures.ended), std::make_pair(1, 1));
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Level");
    processor.editSession().undo();
    EXPECT_FLOAT_EQ(level().getValue(), 0.25f) << "undo works again: no step is left open";
}

TEST_F(EditSteps, APressWithoutAMoveMakesNoStep)
{
    auto& knob = *editor->knobs[0];
    knob.mouseDown(syntheticEvent(knob, {20.0f, 20.0f}, PeerMouse::left));
    knob.mouseUp(syntheticEvent(knob, {20.0f, 20.0f}, PeerMouse::left));
    EXPECT_FALSE(processor.editSession().canUndo());
}
} // namespace
