/*
 * Gives a button a screen-reader presence as a checkable toggle: a handler whose press and toggle
 * actions both click the button, whose state is checked while the button is on, and whose
 * read-only text value names that state, through the caller's function when it holds one, else
 * "On" or "Off".
 */
#include "SwitchAccessibility.h"

namespace QVA
{
namespace
{
class SwitchValue : public juce::AccessibilityTextValueInterface
{
public:
    SwitchValue(juce::Button& b, const SwitchStateText& text) : button(b), stateText(text) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override
    {
        const auto on = button.getToggleState();
        if (stateText)
            return stateText(on);
        return on ? "On" : "Off";
    }
    // Does nothing, since isReadOnly reports that the value cannot be set.
    void setValueAsString(const juce::String&) override {}

private:
    juce::Button& button;
    // Held by reference, so the function given to createSwitchAccessibilityHandler must outlive
    // the handler.
    const SwitchStateText& stateText;
};

class SwitchHandler : public juce::AccessibilityHandler
{
public:
    SwitchHandler(juce::Button& b, const SwitchStateText& stateText)
        : juce::AccessibilityHandler(
              b, juce::AccessibilityRole::toggleButton,
              juce::AccessibilityActions()
                  .addAction(juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
                  .addAction(juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); }),
              Interfaces{std::make_unique<SwitchValue>(b, stateText)}),
          button(b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

private:
    juce::Button& button;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> createSwitchAccessibilityHandler(juce::Button& button,
                                                                             const SwitchStateText& stateText)
{
    return std::make_unique<SwitchHandler>(button, stateText);
}
} // namespace QVA
