#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
// The small "A | B" switch of the bottom bar: grey lettering on the black bar like the maker's
// banner, the letter of the active set lit and the other one dim. A click anywhere on it asks for
// the other set; what is shown follows setActiveSlot(), so it always tells what the processor has.
class ComparisonSwitch : public juce::Button
{
public:
    ComparisonSwitch();

    // 0 shows A lit, 1 shows B lit; repaints only when the shown set changes.
    void setActiveSlot(int slot);
    int getActiveSlot() const noexcept { return activeSlot; }

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    // Colours of the lettering; tests compare drawn pixels against them.
    static const juce::Colour litLetter;
    static const juce::Colour dimLetter;

private:
    int activeSlot = 0;
    juce::Font lettering;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComparisonSwitch)
};
} // namespace QVA
