// The model behind the LV2 panel: the product's parameters, programs, state and edit session
// without an engine.
#include "ProcessorTestSupport.h"
#include "StateBlobTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(PanelModel, HoldsTheProductsParametersProgramsAndStateWithoutAnEngine)
{
    // The model is built without an engine, so getDsp gives null; a full processor is built
    // alongside for comparison.
    const auto model = OstrelMkIIProcessor::createPanelModel();
    OstrelMkIIProcessor full;
    EXPECT_EQ(model->getDsp(), nullptr);

    ASSERT_EQ(model->getNumInputParameters(), full.getNumInputParameters());
    for (int i = 0; i < full.getNumInputParameters(); ++i)
    {
        EXPECT_EQ(model->parameterId(i), full.parameterId(i));
        EXPECT_EQ(model->parameter(i)->getDefaultValue(), full.parameter(i)->getDefaultValue()) << i;
        // Besides ids and defaults, each parameter's text at 0.37 must match, so the model keeps
        // the same display functions.
        EXPECT_EQ(model->parameter(i)->getText(0.37f, 64), full.parameter(i)->getText(0.37f, 64)) << i;
    }
    ASSERT_EQ(model->getNumPrograms(), full.getNumPrograms());
    for (int k = 0; k < full.getNumPrograms(); ++k)
        EXPECT_EQ(model->getProgramSetting(k), full.getProgramSetting(k)) << k;
    // The saved state of an untouched model is the same XML as a full processor's.
    EXPECT_EQ(xmlTextOf(saveState(*model)), xmlTextOf(saveState(full)));
}

TEST(PanelModel, ItsEditSessionWorksAndItsStateTravelsToAFullProcessor)
{
    const auto model = OstrelMkIIProcessor::createPanelModel();
    auto& session = model->editSession();
    session.performStep("Peak Rec", [&] { parameter(*model, "Peak Rec").setValueNotifyingHost(0.7f); });
    session.switchSlot();
    session.chooseProgramAsStep(10);
    ASSERT_TRUE(session.canUndo());
    // Undo takes back only the last step, the program choice, so program 0 returns while the A/B
    // switch to slot 1 stays.
    session.undo();
    EXPECT_EQ(model->getCurrentProgram(), 0);
    EXPECT_EQ(session.getActiveSlot(), 1);

    OstrelMkIIProcessor full;
    // The model's state restores a full processor's setting, active slot and inactive slot's
    // setting.
    restore(full, saveState(*model));
    EXPECT_EQ(full.captureSetting(), model->captureSetting());
    EXPECT_EQ(full.editSession().getActiveSlot(), 1);
    EXPECT_EQ(full.editSession().getInactiveSetting(), session.getInactiveSetting());
}

TEST(PanelModel, ABlockGivenToItAnywayComesBackSilent)
{
    const auto model = OstrelMkIIProcessor::createPanelModel();
    model->prepareToPlay(48000.0, 64);
    // The prepared sample rate stays 0 after prepareToPlay.
    EXPECT_EQ(model->getPreparedSampleRate(), 0.0) << "nothing to prepare";

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> floats(2, 64);
    juce::AudioBuffer<double> doubles(2, 64);
    for (const auto bypassed : {false, true})
    {
        // Each pass refills both buffers with 0.5, so a zero magnitude shows that this pass, plain
        // or bypassed, cleared them.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                floats.setSample(ch, i, 0.5f);
                doubles.setSample(ch, i, 0.5);
            }
        if (bypassed)
        {
            model->processBlockBypassed(floats, midi);
            model->processBlockBypassed(doubles, midi);
        }
        else
        {
            model->processBlock(floats, midi);
            model->processBlock(doubles, midi);
        }
        EXPECT_EQ(floats.getMagnitude(0, 64), 0.0f) << bypassed;
        EXPECT_EQ(doubles.getMagnitude(0, 64), 0.0) << bypassed;
    }
    model->releaseResources();
}
} // namespace
