#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace QVA
{
// The small "A | B" switch of the bottom bar: grey lettering on the black bar like the maker's
// banner, the letter of the active set lit and the other one dim. A click on a letter asks for
// that set (the left half is A, the right half B), so a click on the lit letter asks for nothing
// new; pressed from the keyboard or by a screen reader it asks for the other set. What is shown
// follows setActiveSlot(), so it always tells what the processor has.
class ComparisonSwitch : public juce::Button
{
public:
    ComparisonSwitch();

    // 0 shows A lit, 1 shows B lit; repaints only when the shown set changes.
    void setActiveSlot(int slot);
    int getActiveSlot() const noexcept { return activeSlot; }
    // The set the last click asked for; read it in onClick.
    int getRequestedSlot() const noexcept { return requestedSlot; }

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    // Colours of the lettering; tests compare drawn pixels against them.
    static const juce::Colour litLetter;
    static const juce::Colour dimLetter;

protected:
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void clicked(const juce::ModifierKeys& modifiers) override;

private:
    int activeSlot = 0;
    int requestedSlot = 1;
    // The letter under the mouse press, while a press goes on.
    std::optional<int> pressedSlot;
    juce::Font lettering;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComparisonSwitch)
};
} // namespace QVA
