/*
 * Gives the settings pop-ups the look of an aluminium panel. The constructor maps JUCE's pop-up
 * colour ids to the same constants drawPopupMenuItem uses, so any part JUCE draws itself matches.
 * getPopupMenuFont uses the panel typeface at a fixed height and falls back to the default font if
 * it did not load. drawPopupMenuBackground lays a vertical gradient, per-row grain and an outline.
 * drawPopupMenuItem draws separators, the highlight plate, icon or tick lamp, sub-menu arrow, text
 * and shortcut.
 */
#include "MenuLookAndFeel.h"

#include "Resources.h"

namespace QVA
{
const juce::Colour MenuLookAndFeel::aluminium{0xffd3d4d6};
const juce::Colour MenuLookAndFeel::ink{0xff141416};
const juce::Colour MenuLookAndFeel::plate{0xff1a1a1c};
const juce::Colour MenuLookAndFeel::plateText{0xfff2ecd8};
const juce::Colour MenuLookAndFeel::lamp{0xffe8561c};

namespace
{
constexpr float fontHeight = 17.0f;
const juce::Colour edge{0xff5c5d60};
} // namespace

MenuLookAndFeel::MenuLookAndFeel()
{
    typeface = loadPanelTypeface();

    setColour(juce::PopupMenu::backgroundColourId, aluminium);
    setColour(juce::PopupMenu::textColourId, ink);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, plate);
    setColour(juce::PopupMenu::highlightedTextColourId, plateText);
}

juce::Font MenuLookAndFeel::getPopupMenuFont()
{
    // A typeface that failed to load falls back to the default font at the same height.
    return typeface != nullptr ? juce::Font(typeface).withHeight(fontHeight) : juce::Font(fontHeight);
}

int MenuLookAndFeel::getPopupMenuBorderSize()
{
    return 3;
}

void MenuLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const auto bounds = juce::Rectangle<int>(width, height).toFloat();
    // Light falls from above on the panel, so the metal darkens a little towards the bottom.
    g.setGradientFill(juce::ColourGradient(aluminium.brighter(0.06f), 0.0f, 0.0f, aluminium.darker(0.08f),
                                           0.0f, static_cast<float>(height), false));
    g.fillRect(bounds);

    // Horizontal brushing: faint lines of a fixed pseudo-random pattern, the same at every opening.
    juce::Random grain(0x51a7);
    for (int y = 0; y < height; ++y)
    {
        // Each row's shade in [0, 1) sets its tint: 0.25 gives black at alpha 0.0175, and 0.75
        // gives white at alpha 0.03.
        const auto shade = grain.nextFloat();
        g.setColour(shade < 0.5f ? juce::Colours::black.withAlpha(0.035f * (0.5f - shade) * 2.0f)
                                 : juce::Colours::white.withAlpha(0.06f * (shade - 0.5f) * 2.0f));
        g.fillRect(0, y, width, 1);
    }

    g.setColour(edge);
    g.drawRect(bounds, 1.0f);
}

void MenuLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // An engraved line: a dark groove with the light catching its lower edge.
        auto line = area.reduced(8, 0);
        // The groove sits at the item's middle: for an area 20 pixels high, 9 rows are skipped, so
        // the dark line is at row 9 and the light line at row 10.
        line.removeFromTop(line.getHeight() / 2 - 1);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.fillRect(line.removeFromTop(1));
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillRect(line.removeFromTop(1));
        return;
    }

    auto r = area.reduced(2, 1);
    auto colour = textColour != nullptr ? *textColour : ink;
    // Only an active item gets the dark plate; an inactive one is dimmed to 40% alpha whatever its
    // colour.
    if (isHighlighted && isActive)
    {
        g.setColour(plate);
        g.fillRoundedRectangle(r.toFloat(), 3.0f);
        colour = plateText;
    }
    if (!isActive)
        colour = colour.withMultipliedAlpha(0.4f);

    // The mark column is 5/4 of the row height (22 pixels give 27) and is reserved even without an
    // icon or tick, so all texts line up.
    auto markArea = r.removeFromLeft(r.getHeight() * 5 / 4).toFloat();
    if (icon != nullptr)
        icon->drawWithin(g, markArea.reduced(3.0f),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    else if (isTicked)
    {
        // The chosen item shows a lit pilot lamp: a chrome ring around a glowing jewel.
        const auto diameter = juce::jmin(markArea.getWidth(), markArea.getHeight()) * 0.55f;
        // The jewel is 55% of the column's smaller side, and the ring drawn first shows 1.5 pixels
        // around it.
        const auto jewel = markArea.withSizeKeepingCentre(diameter, diameter);
        g.setColour(juce::Colour(0xff8a8b8f));
        g.fillEllipse(jewel.expanded(1.5f));
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffd27a), jewel.getCentreX(),
                                               jewel.getCentreY(), lamp, jewel.getRight(), jewel.getBottom(),
                                               true));
        g.fillEllipse(jewel);
    }

    g.setColour(colour);
    if (hasSubMenu)
    {
        // The arrow's size follows the font's ascent; its strip is cut from the right so the text
        // cannot run under it.
        const auto arrowHeight = 0.55f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float>(r.removeFromRight(static_cast<int>(arrowHeight) + 4).getX());
        const auto middle = static_cast<float>(r.getCentreY());
        juce::Path arrow;
        arrow.addTriangle(x, middle - arrowHeight * 0.5f, x, middle + arrowHeight * 0.5f,
                          x + arrowHeight * 0.6f, middle);
        g.fillPath(arrow);
    }

    g.setFont(getPopupMenuFont());
    r.removeFromRight(3);
    // The text is fitted to one line, and the shortcut is drawn right-aligned in the same
    // rectangle.
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
}
} // namespace QVA
