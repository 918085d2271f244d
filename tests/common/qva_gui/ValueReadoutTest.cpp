/*
 * Tests the value readout in three ways: the text it builds from a knob's title and value text,
 * how its opacity fades over time, and that the shared editor shows it over its knobs. The first
 * two tests call static functions directly. The last opens a window and moves a simulated mouse
 * over the editor's controls.
 */
#include "EditorTestSupport.h"

#include "qva_gui/ValueReadout.h"

namespace
{
// This is the typographic minus the readout is expected to use in place of a hyphen in a value.
const juce::String minus = juce::CharPointer_UTF8("\xe2\x88\x92");

TEST(ValueReadout, NamesTheKnobAndShowsItsOwnValueTextWithATypographicMinus)
{
    // Only the value's hyphen becomes the minus, so "Make-up" keeps its own. The title is left out
    // when its first word matches the value's first word ("Cell" in both), but not for a shared
    // prefix such as "Cellar".
    const struct
    {
        const char* title;
        const char* valueText;
        const char* suffix;
        juce::String expected;
    } cases[] = {
        {"Level", "-3.50", " dB", "Level " + minus + "3.50 dB"},
        {"Level", "12.00", " dB", "Level 12.00 dB"},
        {"Make-up", "-1.0", "", "Make-up " + minus + "1.0"},
        {"Colour", "Green", "", "Colour Green"},
        // A choice that names itself is not named twice.
        {"Cell Select", "Cell B", "", "Cell B"},
        {"Cellar", "Cell B", "", "Cellar Cell B"},
        {"", "7", "", "7"},
    };
    for (const auto& c : cases)
    {
        juce::Slider knob;
        knob.setTitle(c.title);
        const juce::String valueText = c.valueText;
        // The value text comes from this function and not from the slider's value, so each case
        // fixes it exactly; the suffix follows it.
        knob.textFromValueFunction = [valueText](double) { return valueText; };
        knob.setTextValueSuffix(c.suffix);
        EXPECT_EQ(QVA::ValueReadout::textFor(knob), c.expected) << c.title << " " << c.valueText;
    }
}

TEST(ValueReadout, StaysWholeForASecondThenFadesOverAFewHundredMilliseconds)
{
    // Opacity stays full up to 1000 ms, then falls linearly to zero at 1300 ms, so 1150 ms gives
    // 0.5 and 1270 ms gives 0.1. A negative time counts as full.
    const std::pair<double, float> cases[] = {{0.0, 1.0f},    {500.0, 1.0f},  {1000.0, 1.0f}, {1150.0, 0.5f},
                                              {1270.0, 0.1f}, {1300.0, 0.0f}, {5000.0, 0.0f}, {-20.0, 1.0f}};
    for (const auto& [milliseconds, opacity] : cases)
        EXPECT_NEAR(QVA::ValueReadout::opacityAfter(milliseconds), opacity, 1e-5f) << milliseconds << " ms";
}

// The shared editor names its controls after their parameters and shows the readout over them.
TEST(ValueReadout, TheEditorShowsItForItsKnobsAndNamesItsControls)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    TemporaryHome home;
    SmallProcessor processor;
    SmallEditor editor(processor);
    TestWindow window(editor);
    PeerMouse mouse(window.peer());

    EXPECT_EQ(editor.knobs[0]->getTitle(), "Level");
    EXPECT_EQ(editor.knobs[1]->getTitle(), "Colour");
    EXPECT_EQ(editor.toggles[0]->getTitle(), "Switch");
    // The readout is the child just after the last control, so it is drawn above all of them.
    EXPECT_EQ(editor.getIndexOfChildComponent(&editor.valueReadout),
              editor.getIndexOfChildComponent(editor.toggles[0]) + 1)
        << "above every control";

    const struct
    {
        // These points lie over the first and second knob, and the readout shows their text as
        // soon as the mouse arrives.
        juce::Point<float> where;
        const char* text;
    } cases[] = {{{100.0f, 100.0f}, "Level 25.00"}, {{200.0f, 100.0f}, "Colour Red"}};
    for (const auto& c : cases)
    {
        mouse.move(c.where);
        EXPECT_TRUE(editor.valueReadout.isVisible());
        EXPECT_EQ(editor.valueReadout.getText(), c.text);
    }
    // Switches have no readout.
    mouse.move({320.0f, 100.0f});
    // Waiting 1600 ms outlasts the 1300 ms fade, so the readout left by the Colour knob has gone,
    // and none appeared for the switch.
    pumpMessages(1600);
    EXPECT_FALSE(editor.valueReadout.isVisible());
}
} // namespace
