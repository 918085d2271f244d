/*
 * Checks by pixels how the comparison switch draws: only the active slot's letter is lit, the
 * other letter and the middle divider stay dim. It also checks that any slot number other than 0
 * or 1 reads back as 0.
 */
#include "EditorTestSupport.h"

#include "qva_gui/ComparisonSwitch.h"

namespace
{
// How many pixels of an area are close to a colour.
int pixelsNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (sameColour(image.getPixelAt(x, y).withAlpha(1.0f), colour, tolerance))
                ++count;
    return count;
}

// The switch drawn on the black bar, as the editor shows it.
juce::Image drawnOnBlack(QVA::ComparisonSwitch& comparison)
{
    // An opaque image filled black, so partly transparent strokes are judged against the bar's
    // colour; pixelsNear then drops alpha before comparing.
    juce::Image image(juce::Image::RGB, comparison.getWidth(), comparison.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    comparison.paintEntireComponent(g, true);
    return image;
}

TEST(ComparisonSwitch, LightsTheLetterOfTheActiveSetOnly)
{
    QVA::ComparisonSwitch comparison;
    comparison.setBounds(0, 0, 48, 27);
    // The 48-pixel switch is split into three 16-pixel columns: A on the left, the divider in the
    // middle, B on the right.
    const auto left = juce::Rectangle<int>(0, 0, 16, 27);
    const auto right = juce::Rectangle<int>(32, 0, 16, 27);
    const auto middle = juce::Rectangle<int>(16, 0, 16, 27);

    // Going 0, 1, 0 also checks that switching back to A relights it and dims B again.
    for (const int slot : {0, 1, 0})
    {
        comparison.setActiveSlot(slot);
        EXPECT_EQ(comparison.getActiveSlot(), slot);
        const auto image = drawnOnBlack(comparison);
        const auto& litArea = slot == 0 ? left : right;
        const auto& dimArea = slot == 0 ? right : left;
        EXPECT_GT(pixelsNear(image, litArea, QVA::ComparisonSwitch::litLetter, 6), 15) << "slot " << slot;
        // The wide tolerance of 40 makes sure nothing close to the lit colour appears in the dim
        // letter.
        EXPECT_EQ(pixelsNear(image, dimArea, QVA::ComparisonSwitch::litLetter, 40), 0) << "slot " << slot;
        EXPECT_GT(pixelsNear(image, dimArea, QVA::ComparisonSwitch::dimLetter, 6), 10)
            << "the other letter is shown dim, slot " << slot;
        EXPECT_GT(pixelsNear(image, middle, QVA::ComparisonSwitch::dimLetter, 6), 3) << "the divider";
        EXPECT_EQ(pixelsNear(image, middle, QVA::ComparisonSwitch::litLetter, 40), 0) << "the divider";
    }
}

TEST(ComparisonSwitch, AnyOtherSlotNumberShowsA)
{
    QVA::ComparisonSwitch comparison;
    comparison.setActiveSlot(1);
    for (const int slot : {-1, 2, 1000})
    {
        // Resetting to 1 before each try means a reading of 0 can only come from the refused
        // number.
        comparison.setActiveSlot(1);
        comparison.setActiveSlot(slot);
        EXPECT_EQ(comparison.getActiveSlot(), 0) << slot;
    }
}
} // namespace
