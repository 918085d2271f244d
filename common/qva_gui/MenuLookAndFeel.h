#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
// The settings menu dressed like the panel: brushed aluminium with black silkscreen lettering, the
// highlighted item on the black anodised plate, and the chosen item of a group marked by a lit
// pilot lamp instead of a tick.
class MenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MenuLookAndFeel();

    // Colours of the look; tests compare drawn pixels against them.
    static const juce::Colour aluminium;
    static const juce::Colour ink;
    static const juce::Colour plate;
    static const juce::Colour plateText;
    static const juce::Colour lamp;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    int getPopupMenuBorderSize() override;

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE(MenuLookAndFeel)
};
} // namespace QVA
