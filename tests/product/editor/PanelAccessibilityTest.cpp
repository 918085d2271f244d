/*
 * Checks what a screen reader gets from the editor panel: the role, title and value text of each
 * knob and switch, values typed back through the value interface, switch presses made through the
 * reader, and the names of the bottom-bar buttons. The fixture derives from Panel, which supplies
 * the editor and the setRaw, raw, knob and pumpMessages helpers. SetUp places the editor in a
 * TestWindow before any test reads a handler, and TearDown drops that window.
 */
#include "PanelTestSupport.h"

namespace
{
// What a screen reader learns of each control: JUCE creates the handlers only for components in a
// window, so the panel is opened in one.
class Accessibility : public Panel
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test right here, so no test body runs without a window.
        ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
        window = std::make_unique<TestWindow>(*editor);
    }

    void TearDown() override { window.reset(); }

    // Throws instead of returning null, so a control without a handler fails its test with a named
    // component ID instead of a null dereference.
    static juce::AccessibilityHandler& handlerOf(juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        if (handler == nullptr)
            throw std::runtime_error(("no accessibility handler for " + c.getComponentID()).toStdString());
        return *handler;
    }

    static juce::String valueOf(juce::Component& c)
    {
        auto* value = handlerOf(c).getValueInterface();
        // A missing value interface yields a fixed text, so the comparison fails readably instead
        // of crashing.
        return value != nullptr ? value->getCurrentValueAsString() : "(no value)";
    }

    std::unique_ptr<TestWindow> window;
};

TEST_F(Accessibility, EveryKnobIsASliderNamedAfterItsParameterWithItsValueText)
{
    // Raw values are what setRaw takes: continuous knobs are given a fraction, while choice knobs
    // are given an index (VULevel 2.0 reads "Output").
    const struct
    {
        const char* id;
        float raw;
        const char* value;
    } cases[] = {
        {"Makeup", 0.333967f, "-8.3 dB"}, {"Makeup", 1.0f, "30.0 dB"}, {"Peak Rec", 0.557951f, "55.80"},
        {"Gain", 1.0f, "100.0"},          {"Emphasis", 1.0f, "1.00"},  {"Mix", 0.398224f, "39.82"},
        {"Cell Select", 1.0f, "Cell B"},  {"VULevel", 2.0f, "Output"},
    };
    for (const auto& c : cases)
    {
        setRaw(c.id, c.raw);
        auto& handler = handlerOf(knob(c.id));
        EXPECT_EQ(handler.getRole(), juce::AccessibilityRole::slider) << c.id;
        EXPECT_EQ(handler.getTitle(), c.id);
        EXPECT_EQ(valueOf(knob(c.id)), c.value) << c.id << " at " << c.raw;
    }
    // The cases name seven distinct IDs, so with this count every knob on the panel has been
    // checked.
    EXPECT_EQ(editor->knobs.size(), 7);
}

TEST_F(Accessibility, AValueTypedThroughTheScreenReaderReachesTheParameter)
{
    // The unit a reader hears may be typed back with the number.
    const struct
    {
        const char* id;
        const char* typed;
        float raw;
    } cases[] = {{"Makeup", "-8.3 dB", 0.334f}, {"Makeup", "12", 0.74f}, {"Peak Rec", "62.5", 0.625f}};
    for (const auto& c : cases)
    {
        handlerOf(knob(c.id)).getValueInterface()->setValueAsString(c.typed);
        // The 1e-5 tolerance absorbs rounding between the typed text and the stored float.
        EXPECT_NEAR(raw(c.id), c.raw, 1e-5f) << c.id << " typed " << c.typed;
    }
}

TEST_F(Accessibility, EverySwitchIsAToggleButtonThatReadsOutItsChoice)
{
    const struct
    {
        // toggles[0] and toggles[1] both carry the Power title and its Off/On texts.
        QVA::Toggle* toggle;
        const char* title;
        const char* off;
        const char* on;
    } cases[] = {
        {editor->toggles[0], "Power", "Off", "On"},
        {editor->toggles[1], "Power", "Off", "On"},
        {editor->toggles[2], "Mode", "Compress", "Limit"},
        {editor->toggles[3], "Ext Sidechain", "Off", "On"},
    };
    for (const auto& c : cases)
    {
        // The component ID is used as the parameter ID, so setRaw drives the parameter behind this
        // switch.
        const auto id = c.toggle->getComponentID();
        for (const float raw : {0.0f, 1.0f})
        {
            setRaw(id, raw);
            auto& handler = handlerOf(*c.toggle);
            EXPECT_EQ(handler.getRole(), juce::AccessibilityRole::toggleButton) << c.title;
            EXPECT_EQ(handler.getTitle(), c.title);
            // Any raw value above 0.5 must read as the "on" choice.
            EXPECT_EQ(valueOf(*c.toggle), raw > 0.5f ? c.on : c.off) << c.title;
            EXPECT_EQ(handler.getCurrentState().isChecked(), raw > 0.5f) << c.title;
        }
    }

    // Pressing through the reader flips the parameter as a click does.
    setRaw("Mode", 0.0f);
    // ASSERT, because a failed invoke would make the checks below meaningless.
    ASSERT_TRUE(handlerOf(*editor->toggles[2]).getActions().invoke(juce::AccessibilityActionType::toggle));
    // Pending messages are handled before the parameter and its value text are read.
    pumpMessages();
    EXPECT_EQ(raw("Mode"), 1.0f);
    EXPECT_EQ(valueOf(*editor->toggles[2]), "Limit");
}

TEST_F(Accessibility, TheBottomBarAndTheLogoAreNamedButtons)
{
    // Stored as Component pointers so that buttons of different types fit in one table.
    const std::pair<juce::Component*, const char*> cases[] = {
        {&editor->settingsButton, "Settings"},
        {&editor->bannerButton, "Quorvane"},
        {&editor->aboutButton, "About"},
    };
    for (const auto& [button, title] : cases)
    {
        auto& handler = handlerOf(*button);
        EXPECT_EQ(handler.getRole(), juce::AccessibilityRole::button) << title;
        EXPECT_EQ(handler.getTitle(), title);
        EXPECT_TRUE(handler.getActions().contains(juce::AccessibilityActionType::press)) << title;
    }
    // The readout must have no handler at all, not merely an unnamed one.
    EXPECT_EQ(editor->valueReadout.getAccessibilityHandler(), nullptr)
        << "the readout repeats the controls for the eye only";
}
} // namespace
