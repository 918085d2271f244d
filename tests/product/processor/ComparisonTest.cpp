/*
 * Tests the A/B comparison held by editSession: switching, copying and undoing between two
 * parameter sets, and carrying the inactive set, active slot, current program and user preset name
 * through saved state. States are XML blobs; a reader built only from plain parameter rules shows
 * the active values sit in ordinary PARAM children, with the extra ALT and PROGRAM children after
 * them. Restored values are expected to be limited to the parameters' normalised range, whether
 * they come from a blob or from restoreComparison. Settings are compared whole, taken from
 * captureSetting and getInactiveSetting.
 */
#include "OstrelMkIIParameters.h"
#include "ProcessorTestSupport.h"
#include "StateBlobTestSupport.h"
#include "qva_base_processor/StateBlob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using QVA::Setting;

// A reader written from the plain state rules alone, not from the product's code: every direct
// child of the root, whatever its tag, whose `id` names a parameter gives it its `value`.
void restoreByThePlainRules(juce::AudioProcessor& processor, const juce::MemoryBlock& blob)
{
    // Each root child is matched against every parameter by id and sets it through convertTo0to1,
    // so unknown ids and children without a value are skipped.
    const auto document = juce::XmlDocument::parse(xmlTextOf(blob));
    ASSERT_NE(document, nullptr);
    for (auto* child : document->getChildIterator())
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->getParameterID() == child->getStringAttribute("id") &&
                child->hasAttribute("value"))
                ranged->setValueNotifyingHost(
                    ranged->convertTo0to1(static_cast<float>(child->getDoubleAttribute("value"))));
}

// Applies each id and raw value in list order.
void setValues(QVA::BaseProcessor& processor, std::initializer_list<std::pair<const char*, float>> raw)
{
    for (const auto& [id, value] : raw)
        setRaw(processor, id, value);
}

// Slot A edits are kept, B starts from program 0's setting, and each switch swaps the live set
// with the inactive one.
TEST(Comparison, SwitchingRestoresEachSetExactly)
{
    OstrelMkIIProcessor processor;
    setValues(processor, {{"Peak Rec", 0.61f}, {"Gain", 0.37f}, {"Mode", 1.0f}, {"Cell Select", 2.0f}});
    const auto a = processor.captureSetting();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);

    processor.editSession().switchSlot();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Switch to B");
    EXPECT_EQ(processor.captureSetting(), processor.getProgramSetting(0)) << "B starts at the defaults";
    EXPECT_EQ(processor.editSession().getInactiveSetting(), a);

    setValues(processor, {{"Mix", 0.25f}, {"Makeup", 0.71f}, {"VULevel", 2.0f}, {"Power", 0.0f}});
    const auto b = processor.captureSetting();
    processor.editSession().switchSlot();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_EQ(processor.captureSetting(), a);
    EXPECT_EQ(processor.editSession().getInactiveSetting(), b);
    processor.editSession().switchSlot();
    EXPECT_EQ(processor.captureSetting(), b);
    EXPECT_EQ(processor.editSession().getInactiveSetting(), a);

    // Switches in a row with nothing changed between them are one step; undoing it brings back
    // the slot and both sets as they were before the run. A change between switches ends a run.
    EXPECT_EQ(processor.editSession().getUndoStepName(), "A/B");
    // The first undo removes the two-switch run, returning to slot 1 with b live; the second
    // removes the switch to B and leaves no history.
    processor.editSession().undo();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_EQ(processor.captureSetting(), b);
    EXPECT_EQ(processor.editSession().getInactiveSetting(), a);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Switch to B");
    processor.editSession().undo();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_EQ(processor.editSession().getInactiveSetting(), processor.getProgramSetting(0));
    EXPECT_FALSE(processor.editSession().canUndo());
}

// copySlot(from, to) is one undo step named by its direction, whichever slot is active; copying
// onto the same slot or onto slot 2 adds no step.
TEST(Comparison, CopiesAreStepsInEitherDirection)
{
    OstrelMkIIProcessor processor;
    setValues(processor, {{"Gain", 0.8f}});
    const auto a = processor.captureSetting();
    // The comparison version must change after a copy, checked below.
    const auto version = processor.editSession().getComparisonVersion();
    processor.editSession().copySlot(0, 1);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Copy A to B");
    EXPECT_EQ(processor.editSession().getInactiveSetting(), a);
    EXPECT_NE(processor.editSession().getComparisonVersion(), version);

    processor.editSession().switchSlot();
    setValues(processor, {{"Gain", 0.1f}});
    const auto b = processor.captureSetting();
    processor.editSession().copySlot(0, 1); // A onto the active B
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Copy A to B");
    EXPECT_EQ(processor.captureSetting(), a);
    processor.editSession().undo();
    EXPECT_EQ(processor.captureSetting(), b);

    processor.editSession().copySlot(1, 0); // the active B onto A
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Copy B to A");
    EXPECT_EQ(processor.editSession().getInactiveSetting(), b);

    const auto steps = processor.editSession().getHistoryVersion();
    processor.editSession().copySlot(1, 1);
    processor.editSession().copySlot(0, 2);
    EXPECT_EQ(processor.editSession().getHistoryVersion(), steps) << "no copy onto itself or a third slot";
}

// The blob carries slot 1 as active plus the inactive set; restoring replaces the target's own
// switched slot and leaves nothing to undo, and a restore followed by a save gives identical
// bytes.
TEST(Comparison, TheInactiveSetAndTheSlotTravelWithTheState)
{
    OstrelMkIIProcessor source;
    setValues(source, {{"Peak Rec", 0.2f}, {"Cell Select", 1.0f}});
    const auto a = source.captureSetting();
    source.editSession().switchSlot();
    setValues(source, {{"Peak Rec", 0.9f}, {"Mode", 1.0f}, {"Mix", 0.33f}});
    const auto b = source.captureSetting();
    const auto blob = saveState(source);

    OstrelMkIIProcessor target;
    target.editSession().switchSlot();
    restore(target, blob);
    EXPECT_EQ(target.editSession().getActiveSlot(), 1);
    EXPECT_EQ(target.captureSetting(), b);
    EXPECT_EQ(target.editSession().getInactiveSetting(), a);
    EXPECT_FALSE(target.editSession().canUndo());
    target.editSession().switchSlot();
    EXPECT_EQ(target.captureSetting(), a);

    // A host that keeps only the blob: restore and save again give the same bytes.
    OstrelMkIIProcessor keeper;
    restore(keeper, blob);
    EXPECT_EQ(saveState(keeper), blob);
}

// The blob holds 11 PARAM children with B's live values, then ALT with A's values and active set
// to B, then PROGRAM; neither extra child has an id, so the plain reader takes only B's values.
TEST(Comparison, APlainReaderGetsTheActiveValuesAndTheExtraChildrenComeLast)
{
    OstrelMkIIProcessor source;
    setValues(source, {{"Gain", 0.15f}, {"Mode", 1.0f}});
    source.editSession().switchSlot();
    setValues(source, {{"Gain", 0.85f}, {"Cell Select", 2.0f}, {"Makeup", 0.1f}});
    const auto blob = saveState(source);

    OstrelMkIIProcessor plain;
    restoreByThePlainRules(plain, blob);
    EXPECT_EQ(plain.captureSetting(), source.captureSetting());

    const auto document = juce::XmlDocument::parse(xmlTextOf(blob));
    ASSERT_NE(document, nullptr);
    const auto count = document->getNumChildElements();
    ASSERT_EQ(count, 13);
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(document->getChildElement(i)->hasTagName("PARAM"));
    const auto* alt = document->getChildElement(11);
    EXPECT_TRUE(alt->hasTagName("ALT"));
    EXPECT_EQ(alt->getStringAttribute("active"), "B");
    EXPECT_FALSE(alt->hasAttribute("id"));
    EXPECT_EQ(alt->getNumChildElements(), 10);
    // A's Gain was 0.15 before the switch; it is read back as double, so it is narrowed to float
    // before comparing.
    EXPECT_EQ(static_cast<float>(alt->getChildByAttribute("id", "Gain")->getDoubleAttribute("value")), 0.15f);
    EXPECT_EQ(alt->getChildByAttribute("id", "Mode")->getDoubleAttribute("value"), 1.0);
    const auto* program = document->getChildElement(12);
    EXPECT_TRUE(program->hasTagName("PROGRAM"));
    EXPECT_FALSE(program->hasAttribute("id"));
}

// NaN and non-numeric text take the active value, infinities and out-of-range numbers clamp to 0
// or 1 (1e400 overflows to infinity), and the unknown id is dropped, leaving exactly 10 values.
TEST(Comparison, ARestoredInactiveSetIsLimitedLikeTheParameters)
{
    OstrelMkIIProcessor processor;
    restore(processor, blobFromXml("<OK><PARAM id=\"Gain\" value=\"0.4\"/>"
                                   "<ALT active=\"A\">"
                                   "<PARAM id=\"Gain\" value=\"nan\"/>"
                                   "<PARAM id=\"Peak Rec\" value=\"inf\"/>"
                                   "<PARAM id=\"Mix\" value=\"-inf\"/>"
                                   "<PARAM id=\"Mode\" value=\"9\"/>"
                                   "<PARAM id=\"Cell Select\" value=\"-4\"/>"
                                   "<PARAM id=\"Emphasis\" value=\"lots\"/>"
                                   "<PARAM id=\"Makeup\" value=\"1e400\"/>"
                                   "<PARAM id=\"Future Knob\" value=\"0.2\"/>"
                                   "</ALT></OK>"));
    const auto inactive = processor.editSession().getInactiveSetting();
    ASSERT_EQ(inactive.numValues, 10);
    for (int i = 0; i < inactive.numValues; ++i)
        EXPECT_TRUE(std::isfinite(inactive.values[i]) && inactive.values[i] >= 0.0f &&
                    inactive.values[i] <= 1.0f)
            << i;
    using namespace OstrelMkIIParameters;
    EXPECT_FLOAT_EQ(inactive.values[gain], 0.4f) << "NaN takes the active value";
    EXPECT_FLOAT_EQ(inactive.values[peakRec], 1.0f);
    EXPECT_FLOAT_EQ(inactive.values[mix], 0.0f);
    EXPECT_FLOAT_EQ(inactive.values[mode], 1.0f);
    EXPECT_FLOAT_EQ(inactive.values[cellSelect], 0.0f);
    EXPECT_FLOAT_EQ(inactive.values[emphasis], 0.8f) << "not a number: the active value";
    EXPECT_FLOAT_EQ(inactive.values[makeup], 1.0f);
    processor.editSession().switchSlot();
    EXPECT_EQ(processor.captureSetting(), inactive);
}

// ALT and PROGRAM children that carry an id are read only as parameters: ALT sets Gain and PROGRAM
// sets Mix, and neither the inactive set nor the program index comes from them.
TEST(Comparison, OurChildrenWithAnIdAreLeftToTheParameterRules)
{
    OstrelMkIIProcessor processor;
    restore(processor,
            blobFromXml("<OK><ALT id=\"Gain\" value=\"0.9\"><PARAM id=\"Mix\" value=\"0.1\"/></ALT>"
                        "<PROGRAM id=\"Mix\" value=\"0.3\" index=\"4\"/></OK>"));
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.9f);
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 0.3f);
    EXPECT_EQ(processor.editSession().getInactiveSetting(), processor.captureSetting())
        << "no comparison was read";
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}

// restoreComparison sets slot and inactive set without an undo step and limits values the same
// way: NaN gain takes the active gain and mix 3 clamps to 1.
TEST(Comparison, TheFormatLayerCanRestoreTheComparisonWithoutAStep)
{
    OstrelMkIIProcessor processor;
    const auto active = processor.captureSetting();
    auto inactive = processor.getProgramSetting(20);
    inactive.values[OstrelMkIIParameters::gain] = std::numeric_limits<float>::quiet_NaN();
    inactive.values[OstrelMkIIParameters::mix] = 3.0f;
    processor.editSession().restoreComparison(1, inactive);
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_EQ(processor.captureSetting(), active);
    EXPECT_FALSE(processor.editSession().canUndo());
    const auto kept = processor.editSession().getInactiveSetting();
    EXPECT_FLOAT_EQ(kept.values[OstrelMkIIParameters::gain], active.values[OstrelMkIIParameters::gain]);
    EXPECT_FLOAT_EQ(kept.values[OstrelMkIIParameters::mix], 1.0f);
    EXPECT_FLOAT_EQ(kept.values[OstrelMkIIParameters::peakRec], 1.0f);
}

// For programs 0, 7 and 20 the saved index replaces the target's 3. A blob without PROGRAM leaves
// the current program, and an out-of-range, unparsable or empty index still leaves one within
// range.
TEST(CurrentProgram, TravelsWithTheStateAndAnOlderStateLeavesItAlone)
{
    for (int k : {0, 7, 20})
    {
        OstrelMkIIProcessor source;
        runBlock(source);
        source.setCurrentProgram(k);
        OstrelMkIIProcessor target;
        runBlock(target);
        target.setCurrentProgram(3);
        restore(target, saveState(source));
        EXPECT_EQ(target.getCurrentProgram(), k);
    }

    OstrelMkIIProcessor processor;
    runBlock(processor);
    processor.setCurrentProgram(5);
    restore(processor, blobFromXml("<OK><PARAM id=\"Gain\" value=\"0.4\"/></OK>"));
    EXPECT_EQ(processor.getCurrentProgram(), 5) << "a state without the program";
    for (const char* index : {"99", "-1", "x", ""})
    {
        restore(processor, blobFromXml(juce::String("<OK><PROGRAM index=\"") + index + "\"/></OK>"));
        EXPECT_GE(processor.getCurrentProgram(), 0) << index;
        EXPECT_LT(processor.getCurrentProgram(), processor.getNumPrograms()) << index;
    }
}

// A noted user preset name is saved as a preset attribute and restored. Changing VULevel or Power
// keeps it, while moving Peak Rec even from 0.3 to 0.31 clears it and drops the attribute.
TEST(CurrentProgram, TheUserPresetNameTravelsUntilAValueChanges)
{
    OstrelMkIIProcessor source;
    setRaw(source, "Peak Rec", 0.3f);
    source.editSession().noteUserPreset("Vocal take 3");
    EXPECT_EQ(source.editSession().getUserPresetName(), "Vocal take 3");

    OstrelMkIIProcessor target;
    restore(target, saveState(source));
    EXPECT_EQ(target.editSession().getUserPresetName(), "Vocal take 3");
    EXPECT_TRUE(xmlTextOf(saveState(target)).contains("preset=\"Vocal take 3\""));

    // What a preset leaves alone may change: the preset still stands.
    setRaw(source, "VULevel", 2.0f);
    setRaw(source, "Power", 0.0f);
    EXPECT_EQ(source.editSession().getUserPresetName(), "Vocal take 3");

    setRaw(source, "Peak Rec", 0.31f);
    EXPECT_EQ(source.editSession().getUserPresetName(), "");
    EXPECT_FALSE(xmlTextOf(saveState(source)).contains("preset="));
    restore(target, saveState(source));
    EXPECT_EQ(target.editSession().getUserPresetName(), "");
}
} // namespace
