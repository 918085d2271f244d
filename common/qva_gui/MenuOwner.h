#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
class BaseProcessor;
class Knob;
class Menu;
class Toggle;

// What the settings menu works on: the editor that owns it, its controls, its processor and its
// commands. The menu reaches the editor only through this, so that the editor can hold its menu
// without the two depending on each other.
class MenuOwner
{
public:
    virtual ~MenuOwner() = default;

    // The editor as a component: dialogs open over it, and a choice that arrives after it was
    // deleted is dropped.
    virtual juce::Component& getOwnerComponent() = 0;
    virtual Menu& getMenu() = 0;
    virtual BaseProcessor& getBaseProcessor() = 0;
    // The registered controls, in registration order.
    virtual const juce::OwnedArray<Knob>& getKnobs() const = 0;
    virtual const juce::OwnedArray<Toggle>& getToggles() const = 0;

    // Puts the About overlay in front of the panel.
    virtual void showAbout() = 0;
    virtual void undoLastStep() = 0;
    virtual void redoNextStep() = 0;
    // Moves the controls to what the processor holds now, after a change made through it.
    virtual void followProcessor() = 0;
    // Moves every bound control to its parameter's value, if it changed.
    virtual void refreshBindings() = 0;
    // Makes whatever holds the editor hear of its size again, after the desktop scale changed.
    virtual void announceSize() = 0;
};
} // namespace QVA
