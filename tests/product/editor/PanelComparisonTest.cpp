#include "PanelTestSupport.h"

namespace
{
// How many pixels of an area are close to a colour.
int pixelsNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (sameColour(image.getPixelAt(x, y), colour, 6))
                ++count;
    return count;
}

// The A | B switch of the bar, clicked and watched as a user would.
class PanelComparison : public PanelInWindow
{
protected:
    void SetUp() override
    {
        PanelInWindow::SetUp();
        pumpMessages();
    }

    // A click on a letter of the switch: 0 for A, 1 for B.
    void clickLetter(int slot)
    {
        mouse->wait(1000);
        const auto area = editor->comparisonSwitch.getBounds();
        const auto third = area.getWidth() / 3;
        const auto where =
            (slot == 0 ? area.withWidth(third) : area.withTrimmedLeft(2 * third)).getCentre().toFloat();
        mouse->move(where);
        mouse->click(where);
        pumpMessages();
    }

    // A click on the letter of the set that is not active.
    void clickTheSwitch() { clickLetter(1 - processor.editSession().getActiveSlot()); }

    juce::Image snapshot()
    {
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f)
            .convertedToFormat(juce::Image::RGB);
    }

    // Which letter the drawn switch lights: 0 for A, 1 for B, -1 for neither or both.
    int litLetterShown(const juce::Image& shot)
    {
        const auto area = editor->comparisonSwitch.getBounds();
        const auto third = area.getWidth() / 3;
        const auto a = pixelsNear(shot, area.withWidth(third), QVA::ComparisonSwitch::litLetter);
        const auto b = pixelsNear(shot, area.withTrimmedLeft(2 * third), QVA::ComparisonSwitch::litLetter);
        if (a > 10 && b == 0)
            return 0;
        if (b > 10 && a == 0)
            return 1;
        return -1;
    }
};

TEST_F(PanelComparison, AClickSwitchesTheSetAndIsOneStep)
{
    setRaw("Gain", 0.7f);
    setRaw("Mode", 1.0f);
    const auto shotA = snapshot();
    saveScreenshotIfAsked(shotA, "panel-comparison-a");
    EXPECT_EQ(litLetterShown(shotA), 0);

    clickTheSwitch();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.25f) << "B starts as the defaults";
    EXPECT_EQ(raw("Mode"), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(knob("Gain").getValue()), 0.25f) << "the knob follows at once";
    const auto shotB = snapshot();
    saveScreenshotIfAsked(shotB, "panel-comparison-b");
    EXPECT_EQ(litLetterShown(shotB), 1);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Switch to B");

    setRaw("Gain", 0.4f); // B gets its own value
    clickTheSwitch();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.7f);
    EXPECT_EQ(raw("Mode"), 1.0f);

    clickTheSwitch();
    EXPECT_FLOAT_EQ(raw("Gain"), 0.4f) << "B kept what it had";
    EXPECT_EQ(processor.editSession().getUndoStepName(), "A/B") << "two flips in a row are one step";

    editor->undoLastStep(); // the flips to A and back to B
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.4f);
    editor->undoLastStep(); // the first switch to B
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_EQ(editor->comparisonSwitch.getActiveSlot(), 0);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.7f);
    EXPECT_EQ(litLetterShown(snapshot()), 0);
}

TEST_F(PanelComparison, AClickOnTheLitLetterChangesNothingAndTheKeyboardSwitches)
{
    setRaw("Gain", 0.7f);
    clickLetter(0);
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.7f);
    EXPECT_FALSE(processor.editSession().canUndo());

    clickLetter(1);
    clickLetter(1);
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Switch to B") << "the second click did nothing";

    // Pressed without the mouse (the keyboard, a screen reader), the switch goes to the other set.
    editor->comparisonSwitch.triggerClick();
    pumpMessages();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.7f);
}

TEST_F(PanelComparison, ListeningThroughManyFlipsIsOneStep)
{
    processor.editSession().chooseProgramAsStep(15); // a step before the flips
    const auto onA = processor.captureSetting();
    for (int flip = 0; flip < 9; ++flip)
        clickTheSwitch();
    ASSERT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "A/B");

    editor->undoLastStep();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_EQ(processor.captureSetting(), onA);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Vintage Warmth") << "the step before the flips";
}

TEST_F(PanelComparison, TheSwitchShowsTheActiveSetAfterARestoreAndInANewPanel)
{
    clickTheSwitch();
    ASSERT_EQ(editor->comparisonSwitch.getActiveSlot(), 1);
    juce::MemoryBlock withB;
    processor.getStateInformation(withB);

    processor.editSession()
        .switchSlot(); // the host's thread or another panel; this panel sees it on its timer
    editor->timerCallback();
    EXPECT_EQ(editor->comparisonSwitch.getActiveSlot(), 0);

    processor.setStateInformation(withB.getData(), static_cast<int>(withB.getSize()));
    editor->timerCallback();
    EXPECT_EQ(editor->comparisonSwitch.getActiveSlot(), 1);
    EXPECT_EQ(litLetterShown(snapshot()), 1);

    mouse.reset();
    window.reset();
    editor.reset(static_cast<OstrelMkIIEditor*>(processor.createEditor()));
    EXPECT_EQ(editor->comparisonSwitch.getActiveSlot(), 1) << "a new panel opens showing B";
    TestWindow second(*editor);
    EXPECT_EQ(litLetterShown(snapshot()), 1);
}

TEST_F(PanelComparison, TheMenuCopiesOneSetOverTheOther)
{
    setRaw("Gain", 0.7f);
    auto handler = editor->menu.createResultHandler();
    handler(QVA::Menu::copyAToB);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Copy A to B");
    clickTheSwitch();
    EXPECT_FLOAT_EQ(raw("Gain"), 0.7f) << "B is now a copy of A";

    setRaw("Gain", 0.1f); // B changes
    handler(QVA::Menu::copyBToA);
    clickTheSwitch();
    EXPECT_EQ(processor.editSession().getActiveSlot(), 0);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.1f) << "A is now a copy of B";

    // Copying into the active set moves the panel at once.
    setRaw("Gain", 0.9f);
    clickTheSwitch();
    handler(QVA::Menu::copyAToB);
    EXPECT_EQ(processor.editSession().getActiveSlot(), 1);
    EXPECT_FLOAT_EQ(raw("Gain"), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(knob("Gain").getValue()), 0.9f);
    editor->undoLastStep();
    EXPECT_FLOAT_EQ(raw("Gain"), 0.1f);
}
} // namespace
