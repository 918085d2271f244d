#pragma once

#include "EditorTestSupport.h"
#include "OstrelMkIIEditor.h"
#include "OstrelMkIIParameters.h"
#include "OstrelMkIIProcessor.h"

// A fresh processor with its panel open, each test in its own home folder.
class Panel : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        return *processor.parameters.getParameter(id);
    }
    float raw(const juce::String& id) { return parameter(id).convertFrom0to1(parameter(id).getValue()); }
    // A host sets the value. On the message thread the panel's timer is then run once, as its next
    // tick would; from another thread the timer itself has to show it.
    void setRaw(const juce::String& id, float value)
    {
        parameter(id).setValueNotifyingHost(parameter(id).convertTo0to1(value));
        if (editor != nullptr && juce::MessageManager::existsAndIsCurrentThread())
            editor->refreshBindings();
    }

    QVA::Knob& knob(const juce::String& id)
    {
        for (auto* k : editor->knobs)
            if (k->getComponentID() == id)
                return *k;
        throw std::runtime_error(("no knob " + id).toStdString());
    }

    QVA::Toggle& lamp() { return *editor->toggles[0]; }
    QVA::Toggle& powerSwitch() { return *editor->toggles[1]; }
    QVA::ImageMeter& vuMeter() { return *dynamic_cast<QVA::ImageMeter*>(editor->meters[0]); }

    TemporaryHome home;
    OstrelMkIIProcessor processor;
    std::unique_ptr<OstrelMkIIEditor> editor{static_cast<OstrelMkIIEditor*>(processor.createEditor())};
};

// The panel in a window of its own, driven by the system's mouse through the window's peer.
class PanelInWindow : public Panel
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
        window = std::make_unique<TestWindow>(*editor);
        mouse = std::make_unique<PeerMouse>(window->peer());
    }

    void TearDown() override
    {
        mouse.reset();
        window.reset();
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};
