#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace QVA
{
// What a screen reader hears as a switch's value in each state.
using SwitchStateText = std::function<juce::String(bool on)>;

// A switch's accessibility handler: a toggle button whose value is read out as the text of the
// state it shows, `stateText` of that state ("On" and "Off" while it is unset). `stateText`
// belongs to the switch and is read each time, so it may be set after the handler exists.
std::unique_ptr<juce::AccessibilityHandler>
createSwitchAccessibilityHandler(juce::Button& button, const SwitchStateText& stateText);
} // namespace QVA
