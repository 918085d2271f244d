#include "ComparisonSwitch.h"

#include "Resources.h"

namespace QVA
{
// The bar's own greys: the lit letter is the colour of the gear and the banner's lettering, the
// dim one sits well below it but stays readable, so that both sets are always named.
const juce::Colour ComparisonSwitch::litLetter{0xffc9c8ce};
const juce::Colour ComparisonSwitch::dimLetter{0xff56565a};

namespace
{
// The height of the capitals in pixels, that of the banner's.
constexpr float capitalHeight = 11.0f;

// The banner's lettering is semibold; the panel's regular face serves when the table lacks it.
juce::Typeface::Ptr loadLetteringTypeface()
{
    int size = 0;
    if (const auto* data = getCommonResource("font_bold_otf", size))
        return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
    return loadPanelTypeface();
}

// Faces differ in how much of their height their capitals take, so the capitals are measured.
juce::Font capitalsOfHeight(juce::Typeface::Ptr typeface, float height)
{
    const auto font = (typeface != nullptr ? juce::Font(typeface) : juce::Font()).withHeight(100.0f);
    juce::GlyphArrangement capital;
    capital.addLineOfText(font, "A", 0.0f, 0.0f);
    juce::Path outline;
    capital.createPath(outline);
    const auto measured = outline.getBounds().getHeight();
    return measured > 0.0f ? font.withHeight(100.0f * height / measured) : font.withHeight(16.0f);
}
} // namespace

ComparisonSwitch::ComparisonSwitch()
    : juce::Button("A | B"), lettering(capitalsOfHeight(loadLetteringTypeface(), capitalHeight))
{
    setTitle("A | B");
    setDescription("Switches between the two sets of settings A and B");
}

void ComparisonSwitch::setActiveSlot(int slot)
{
    const auto shown = slot == 1 ? 1 : 0;
    if (shown == activeSlot)
        return;
    activeSlot = shown;
    repaint();
}

void ComparisonSwitch::mouseDown(const juce::MouseEvent& event)
{
    pressedSlot = event.x < getWidth() / 2 ? 0 : 1;
    juce::Button::mouseDown(event);
}

void ComparisonSwitch::mouseUp(const juce::MouseEvent& event)
{
    juce::Button::mouseUp(event); // a click is sent from here, while the press is still known
    pressedSlot.reset();
}

void ComparisonSwitch::clicked(const juce::ModifierKeys& modifiers)
{
    requestedSlot = pressedSlot.value_or(1 - activeSlot);
    juce::Button::clicked(modifiers);
}

void ComparisonSwitch::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                   bool shouldDrawButtonAsDown)
{
    // Like the bar's picture buttons, a held press darkens the lettering a little; under the mouse
    // the dim letter brightens, hinting at what a click brings.
    const auto lit = shouldDrawButtonAsDown ? litLetter.darker(0.35f) : litLetter;
    const auto dim =
        shouldDrawButtonAsHighlighted && !shouldDrawButtonAsDown ? dimLetter.brighter(0.4f) : dimLetter;

    // Capitals centred on the bar: the baseline sits half a capital's height below the middle.
    const auto& font = lettering;
    const auto baseline = juce::roundToInt((static_cast<float>(getHeight()) + capitalHeight) * 0.5f);

    auto area = getLocalBounds();
    const auto cellWidth = area.getWidth() / 3;
    const auto drawLetter = [&](const juce::String& letter, juce::Rectangle<int> cell, juce::Colour colour)
    {
        g.setColour(colour);
        g.setFont(font);
        g.drawSingleLineText(letter, cell.getCentreX(), baseline, juce::Justification::horizontallyCentred);
    };
    drawLetter("A", area.removeFromLeft(cellWidth), activeSlot == 0 ? lit : dim);
    drawLetter("B", area.removeFromRight(cellWidth), activeSlot == 1 ? lit : dim);

    // The divider is a hairline as tall as the capitals, crisp at every size.
    g.setColour(dimLetter);
    const auto top = baseline - static_cast<int>(capitalHeight);
    g.fillRect(area.getCentreX(), top, 1, baseline - top);
}
} // namespace QVA
