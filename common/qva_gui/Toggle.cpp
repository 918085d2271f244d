#include "Toggle.h"

#include "SwitchAccessibility.h"

namespace QVA
{
namespace
{
constexpr int toggleFrames = 2;
}

Toggle::Toggle(const juce::String& pictureName, juce::Rectangle<int> bounds)
    : picture(pictureName, toggleFrames)
{
    setBounds(bounds);
}

Toggle::Toggle(const juce::Image& image, juce::Rectangle<int> bounds) : picture(image, toggleFrames)
{
    setBounds(bounds);
}

void Toggle::setPictureResolution(PictureResolution resolution)
{
    if (picture.setResolution(resolution))
        repaint();
}

int Toggle::getFrameIndex() const
{
    const bool on = getToggleState() != inverted;
    return on ? 0 : 1;
}

void Toggle::paint(juce::Graphics& g)
{
    picture.draw(g, getFrameIndex(), getLocalBounds());
}

// The second press of a double-click arrives here instead of at mouseDown; treating it as a press
// keeps the button's press/release pairs intact, so a double-click flips the state twice.
void Toggle::mouseDoubleClick(const juce::MouseEvent& e)
{
    juce::Button::mouseDown(e);
}

std::unique_ptr<juce::AccessibilityHandler> Toggle::createAccessibilityHandler()
{
    return createSwitchAccessibilityHandler(*this, stateText);
}
} // namespace QVA
