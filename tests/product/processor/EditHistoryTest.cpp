/*
 * Exercises the edit session's undo history on a full processor: user steps are opened with
 * beginStep and endStep, performStep, switchSlot or chooseProgramAsStep, and undo or redo puts a
 * captured setting back. The tests compare captureSetting snapshots and parameter values before
 * and after each move. They also pin down what is not a step (host automation, host programs,
 * empty steps, inner nested steps), the bounded capacity, how a restored state clears the history,
 * the Gain and Makeup link, and how applySetting limits the values it is given.
 */
#include "OstrelMkIIParameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
using QVA::Setting;

// A knob gesture as the panel makes it: a step around a change gesture with several values.
void drag(QVA::BaseProcessor& processor, const juce::String& id, std::initializer_list<float> values)
{
    auto& p = parameter(processor, id);
    // The step opens before the gesture and closes after it, so every value the loop sets lands in
    // one step; the first test relies on four values undoing as one.
    processor.editSession().beginStep(id);
    p.beginChangeGesture();
    for (auto value : values)
        p.setValueNotifyingHost(value);
    p.endChangeGesture();
    processor.editSession().endStep();
}

int undoAll(QVA::BaseProcessor& processor)
{
    int steps = 0;
    // Counts undos until the session reports none left; the bound of 10000 only ends the loop if
    // canUndo never turns false.
    for (; processor.editSession().canUndo() && steps < 10000; ++steps)
        processor.editSession().undo();
    return steps;
}

TEST(EditHistory, AStepUndoesExactlyAndRedoBringsItBack)
{
    OstrelMkIIProcessor processor;
    setRaw(processor, "Gain", 0.3f);
    setRaw(processor, "Mode", 1.0f);
    const auto before = processor.captureSetting();
    // Values set with setRaw before any step leave the history empty.
    EXPECT_FALSE(processor.editSession().canUndo());

    drag(processor, "Peak Rec", {0.1f, 0.27f, 0.4f, 0.6123457f});
    const auto after = processor.captureSetting();
    ASSERT_TRUE(processor.editSession().canUndo()) << "one gesture, whatever its length, is one step";
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Peak Rec");

    processor.editSession().undo();
    EXPECT_EQ(processor.captureSetting(), before);
    EXPECT_FALSE(processor.editSession().canUndo());
    ASSERT_TRUE(processor.editSession().canRedo());
    EXPECT_EQ(processor.editSession().getRedoStepName(), "Peak Rec");

    processor.editSession().redo();
    EXPECT_EQ(processor.captureSetting(), after);
    // Redo restores the drag's last value, not one of the earlier ones.
    EXPECT_FLOAT_EQ(parameter(processor, "Peak Rec").getValue(), 0.6123457f);
    EXPECT_FALSE(processor.editSession().canRedo());
}

TEST(EditHistory, UndoAndRedoMoveParametersInsideGesturesTheHostSees)
{
    OstrelMkIIProcessor processor;
    drag(processor, "Mix", {0.4f});

    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++values; }
        // Each gesture callback bumps begins or ends, so the counts show how many gestures the
        // host saw.
        void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
        int values = 0, begins = 0, ends = 0;
    } recorder;
    auto& mix = parameter(processor, "Mix");
    mix.addListener(&recorder);
    processor.editSession().undo();
    processor.editSession().redo();
    mix.removeListener(&recorder);
    // Undo and redo each set Mix once inside a gesture of its own: two values, two begins, two
    // ends.
    EXPECT_EQ(recorder.values, 2);
    EXPECT_EQ(recorder.begins, 2);
    EXPECT_EQ(recorder.ends, 2);
}

// Counts what a parameter tells its listeners, as a host's automation lane would see it.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool) override { ++gestures; }
    int values = 0, gestures = 0;
};

struct StepThenHostCase
{
    const char* what;
    std::function<void(OstrelMkIIProcessor&)> step;
    const char* movedByHost; // a parameter the step leaves alone
    // The value the host sets after the step and before undo.
    float hostValue;
};

TEST(EditHistory, UndoAndRedoMoveOnlyWhatTheStepChangedAndLeaveTheHostsChangesAlone)
{
    // Each case makes one user step and names a parameter that step leaves alone, for the host to
    // move afterwards; the factory program case uses program 15 and Ext Sidechain.
    const std::vector<StepThenHostCase> cases{
        {"a knob drag",
         [](auto& p) {
             drag(p, "Peak Rec", {0.2f, 0.6f});
         },
         "Mix", 0.3f},
        {"a linked Gain drag",
         [](auto& p)
         {
             // With the link on, a Gain drag also moves Makeup, so the step changes two
             // parameters, neither of them Mix.
             p.gainMakeupLink->enabled = true;
             drag(p, "Gain", {0.45f});
         },
         "Mix", 0.3f},
        {"an A/B switch",
         [](auto& p)
         {
             setRaw(p, "Peak Rec", 0.7f); // A differs from B in Peak Rec only
             p.editSession().switchSlot();
         },
         "Mix", 0.3f},
        {"a factory program", [](auto& p) { p.editSession().chooseProgramAsStep(15); }, "Ext Sidechain",
         1.0f},
    };
    for (const auto& c : cases)
    {
        OstrelMkIIProcessor processor;
        auto& moved = parameter(processor, c.movedByHost);
        const auto valueBeforeStep = moved.getValue();
        c.step(processor);
        ASSERT_TRUE(processor.editSession().canUndo()) << c.what;
        ASSERT_EQ(moved.getValue(), valueBeforeStep) << c.what << ": the step must leave it alone";
        const auto afterStep = processor.captureSetting();

        moved.setValueNotifyingHost(c.hostValue); // automation, a generic control, a surface
        // The expected redo result is the step's setting with the host's value put in at that
        // parameter's index, because redo must not take back the host's change.
        auto expectedAfterStep = afterStep;
        expectedAfterStep.values[static_cast<size_t>(processor.indexOfParameter(c.movedByHost))] =
            moved.getValue();

        ParameterRecorder recorder;
        moved.addListener(&recorder);
        processor.editSession().undo();
        EXPECT_FLOAT_EQ(moved.getValue(), c.hostValue) << c.what << ": undo";
        // Undo must still take the step's own parameters back, so the setting differs from the
        // expected one.
        EXPECT_NE(processor.captureSetting(), expectedAfterStep) << c.what << ": undo took the step back";
        processor.editSession().redo();
        EXPECT_FLOAT_EQ(moved.getValue(), c.hostValue) << c.what << ": redo";
        EXPECT_EQ(processor.captureSetting(), expectedAfterStep) << c.what << ": redo";
        moved.removeListener(&recorder);
        // The parameter the host moved gets no value or gesture notification from either undo or
        // redo.
        EXPECT_EQ(recorder.values, 0) << c.what;
        EXPECT_EQ(recorder.gestures, 0) << c.what << ": no gesture on a parameter the user never touched";
    }
}

TEST(EditHistory, ANewStepClearsTheRedoSide)
{
    OstrelMkIIProcessor processor;
    drag(processor, "Gain", {0.5f});
    drag(processor, "Gain", {0.7f});
    processor.editSession().undo();
    ASSERT_TRUE(processor.editSession().canRedo());
    // A new step after an undo drops the redo side: the 0.7 Gain step is gone.
    drag(processor, "Mix", {0.2f});
    EXPECT_FALSE(processor.editSession().canRedo());
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Mix");
    // Only the 0.5 Gain step and the Mix step remain, so two undos bring Gain and Mix back to
    // their defaults of 0.25 and 1.0.
    EXPECT_EQ(undoAll(processor), 2);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 1.0f);
}

TEST(EditHistory, KeepsItsCapacityOfStepsAndDropsTheOldest)
{
    static_assert(QVA::EditHistory::capacity >= 100);
    constexpr int capacity = QVA::EditHistory::capacity;
    // Thirty steps more than the history holds, so the oldest thirty must be dropped.
    constexpr int made = capacity + 30;
    OstrelMkIIProcessor processor;
    std::vector<float> valueAfter;
    for (int i = 1; i <= made; ++i)
    {
        // Each step sets a distinct value i / (made + 1), all below 1, so every entry of
        // valueAfter can be told apart.
        drag(processor, "Gain", {static_cast<float>(i) / (made + 1)});
        valueAfter.push_back(parameter(processor, "Gain").getValue());
    }
    // With a capacity of 100, made is 130; steps 1 to 30 are dropped, and undo stops at
    // valueAfter[29], the value after step 30.
    EXPECT_EQ(undoAll(processor), capacity);
    // What is left is the value after the newest of the dropped steps.
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), valueAfter[made - capacity - 1]);

    int redone = 0;
    for (; processor.editSession().canRedo(); ++redone)
        processor.editSession().redo();
    // Redo walks the same number of steps forward to the value of the last step.
    EXPECT_EQ(redone, capacity);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), valueAfter.back());
}

TEST(EditHistory, HostAutomationHostProgramsAndEmptyStepsAreNotSteps)
{
    OstrelMkIIProcessor processor;
    // A block is run first so the host's program change below is not dropped as a first program
    // change.
    runBlock(processor);
    auto& gain = parameter(processor, "Gain");
    // A host gesture outside any step, a bare value change and a host program change all go
    // unrecorded.
    gain.beginChangeGesture();
    gain.setValueNotifyingHost(0.9f);
    gain.endChangeGesture();
    parameter(processor, "Mode").setValueNotifyingHost(1.0f);
    processor.setCurrentProgram(10);
    EXPECT_FALSE(processor.editSession().canUndo()) << "changes outside a step";

    // The history version must also stay unchanged when a step changes nothing.
    const auto version = processor.editSession().getHistoryVersion();
    processor.editSession().beginStep("Gain");
    processor.editSession().endStep();
    // performStep with an action that changes nothing records nothing either.
    processor.editSession().performStep("Mix", [] {});
    EXPECT_FALSE(processor.editSession().canUndo()) << "a step that changed nothing";
    EXPECT_EQ(processor.editSession().getHistoryVersion(), version);
    processor.editSession().endStep(); // one end too many is ignored
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST(EditHistory, NestedStepsRecordOneStepNamedByTheOutermost)
{
    OstrelMkIIProcessor processor;
    // Outer step: the drags' own beginStep and endStep calls nest inside it.
    processor.editSession().beginStep("Panel");
    drag(processor, "Gain", {0.6f});
    drag(processor, "Mix", {0.5f});
    processor.editSession().undo(); // ignored while a step is open
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 0.5f);
    processor.editSession().endStep();
    // Only the outermost step is recorded, under its own name.
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Panel");
    // One undo takes back both drags, returning Gain and Mix to 0.25 and 1.0.
    processor.editSession().undo();
    EXPECT_FALSE(processor.editSession().canUndo());
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 1.0f);
}

TEST(EditHistory, ARestoredStateClearsTheHistory)
{
    OstrelMkIIProcessor source;
    setRaw(source, "Peak Rec", 0.4f);
    juce::MemoryBlock blob;
    // A saved state with Peak Rec at 0.4, loaded below into a processor that has history.
    source.getStateInformation(blob);

    OstrelMkIIProcessor processor;
    drag(processor, "Gain", {0.5f});
    drag(processor, "Gain", {0.6f});
    processor.editSession().undo();
    // Two Gain steps and one undo leave both an undo entry and a redo entry to be cleared.
    ASSERT_TRUE(processor.editSession().canUndo() && processor.editSession().canRedo());
    const auto version = processor.editSession().getHistoryVersion();
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FALSE(processor.editSession().canUndo());
    EXPECT_FALSE(processor.editSession().canRedo());
    // The version changes on restore, so anything that watches it sees the cleared history.
    EXPECT_NE(processor.editSession().getHistoryVersion(), version);

    // A step left open across the restore records nothing when it ends.
    processor.editSession().beginStep("Gain");
    parameter(processor, "Gain").setValueNotifyingHost(0.1f);
    // The restore comes while the step is open and Gain has already changed; the endStep below
    // must not record that change.
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    processor.editSession().endStep();
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST(EditHistory, ALinkedGainMakeupDragIsOneStepAndUndoesBoth)
{
    OstrelMkIIProcessor processor;
    processor.gainMakeupLink->enabled = true;
    // Gain goes from 0.25 to 0.45, a rise of 0.2, and the link moves Makeup the other way, from
    // 0.5 to 0.3.
    drag(processor, "Gain", {0.3f, 0.35f, 0.45f});
    ASSERT_FLOAT_EQ(parameter(processor, "Makeup").getValue(), 0.3f) << "the link moved Makeup against Gain";
    const auto after = processor.captureSetting();

    processor.editSession().undo(); // with the link still on, each value comes back as it was
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(parameter(processor, "Makeup").getValue(), 0.5f);
    EXPECT_FALSE(processor.editSession().canUndo());
    processor.editSession().redo();
    // Redo brings back Gain and Makeup together.
    EXPECT_EQ(processor.captureSetting(), after);

    // The link still works after the history applied a setting.
    drag(processor, "Gain", {0.55f});
    // Gain from 0.45 to 0.55 is a rise of 0.1, so Makeup goes from 0.3 to 0.2.
    EXPECT_FLOAT_EQ(parameter(processor, "Makeup").getValue(), 0.2f);
}

TEST(EditHistory, AProgramChosenOnThePanelIsAStepEvenBeforeTheFirstBlock)
{
    OstrelMkIIProcessor processor; // the guard against a host's first program change is set
    setRaw(processor, "Mix", 0.42f);
    const auto before = processor.captureSetting();
    // Chosen before any block has run, yet still recorded as a step named after the program.
    processor.editSession().chooseProgramAsStep(15);
    EXPECT_EQ(processor.getCurrentProgram(), 15);
    EXPECT_EQ(processor.captureSetting(), processor.getProgramSetting(15));
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Vintage Warmth");

    processor.editSession().undo();
    EXPECT_EQ(processor.captureSetting(), before);
    // Undo also returns the current program number to 0, not just the values.
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    processor.editSession().redo();
    EXPECT_EQ(processor.getCurrentProgram(), 15);
    // Redo applies program 15's setting again, and its Mix replaces the 0.42 set before.
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 0.519815f);
}

TEST(EditHistory, ApplySettingLimitsValuesAndSkipsNaN)
{
    OstrelMkIIProcessor processor;
    auto setting = processor.captureSetting();
    // Gain above the range, Peak Rec at minus infinity, Mix as NaN and Cell Select between two
    // choices.
    setting.values[OstrelMkIIParameters::gain] = 7.0f;
    setting.values[OstrelMkIIParameters::peakRec] = -std::numeric_limits<float>::infinity();
    setting.values[OstrelMkIIParameters::mix] = std::numeric_limits<float>::quiet_NaN();
    setting.values[OstrelMkIIParameters::cellSelect] = 0.3f;
    processor.applySetting(setting);
    // Out-of-range values are limited to 0..1: 7 gives 1 and minus infinity gives 0.
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 1.0f);
    EXPECT_FLOAT_EQ(parameter(processor, "Peak Rec").getValue(), 0.0f);
    // The NaN is skipped, so Mix keeps its default of 1.
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 1.0f);
    // On three choices, 0.3 is 0.6 of the index range 0..2, which the choice parameter rounds to
    // index 1, Cell B.
    EXPECT_EQ(parameter(processor, "Cell Select").getCurrentValueAsText(), "Cell B");
}
} // namespace
