#include "ControlAccessibility.h"

#include "Toggle.h"

namespace QVA
{
namespace
{
class ToggleValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ToggleValue(Toggle& t) : toggle(t) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override
    {
        const auto on = toggle.getToggleState();
        if (toggle.stateText)
            return toggle.stateText(on);
        return on ? "On" : "Off";
    }
    void setValueAsString(const juce::String&) override {}

private:
    Toggle& toggle;
};

class ToggleHandler : public juce::AccessibilityHandler
{
public:
    explicit ToggleHandler(Toggle& t)
        : juce::AccessibilityHandler(
              t, juce::AccessibilityRole::toggleButton,
              juce::AccessibilityActions()
                  .addAction(juce::AccessibilityActionType::press, [&t] { t.triggerClick(); })
                  .addAction(juce::AccessibilityActionType::toggle, [&t] { t.triggerClick(); }),
              Interfaces{std::make_unique<ToggleValue>(t)}),
          toggle(t)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return toggle.getToggleState() ? state.withChecked() : state;
    }

private:
    Toggle& toggle;
};
} // namespace

void describeKnob(juce::Slider& knob, juce::RangedAudioParameter& parameter)
{
    knob.setTitle(parameter.getName(1024));
    const auto unit = parameter.getLabel();
    if (unit.isNotEmpty() && knob.getTextValueSuffix().isEmpty())
        knob.setTextValueSuffix(" " + unit);
}

void describeToggle(Toggle& toggle, juce::RangedAudioParameter& parameter)
{
    toggle.setTitle(parameter.getName(1024));
    // A switch sets its parameter to 0 or 1 (as a normalised value, the first or the last choice).
    toggle.stateText = [&parameter](bool on) { return parameter.getText(on ? 1.0f : 0.0f, 1024); };
}

std::unique_ptr<juce::AccessibilityHandler> createToggleAccessibilityHandler(Toggle& toggle)
{
    return std::make_unique<ToggleHandler>(toggle);
}
} // namespace QVA
