#pragma once

#include "About.h"
#include "ComparisonSwitch.h"
#include "ImageButton.h"
#include "Knob.h"
#include "Menu.h"
#include "MenuOwner.h"
#include "Meter.h"
#include "ParameterBinding.h"
#include "PictureStore.h"
#include "PresetManager.h"
#include "SettingsFile.h"
#include "Toggle.h"
#include "ValueReadout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace QVA
{
class BaseProcessor;

// The shared editor: a fixed-size panel picture with a black bottom bar (maker banner, settings
// button), the settings menu, the About overlay, and the registries of controls bound to
// parameters and of meters fed by a timer. A product editor places its controls and registers
// them here; the editor owns them from then on. The timer also moves every bound control to its
// parameter's value, so nothing of the panel is ever called from the audio thread.
class BaseEditor : public juce::AudioProcessorEditor, public juce::Timer, public MenuOwner
{
public:
    explicit BaseEditor(BaseProcessor& processorToUse);
    ~BaseEditor() override;

    // Makes the control a child, names it after the parameter at `index` and binds it to that
    // parameter. An index without a parameter leaves the control unbound.
    void addKnob(Knob* knob, int index);
    void addToggle(Toggle* toggle, int index);
    // Stores the meter under its index (replacing any meter stored there).
    void addMeter(Meter* meter, int meterIndex);
    // Calls `show` with the parameter's value (in its own units) now and on each timer tick at
    // which it changed.
    void watchParameter(int index, std::function<void(float)> show);
    // Moves every bound control and watcher to its parameter's value, if it changed.
    void refreshBindings() override;

    // Makes whatever holds the editor hear of its size again, after the desktop scale changed.
    void announceSize() override;

    // Shows the product's panel picture of that name at the panel's resolution.
    void showPanelPicture(const juce::String& pictureName);
    // Chooses the pictures' resolution from the display and the GUI size the panel is drawn at now
    // and, when it changed, gives every picture of the panel the new one. Run on opening, when
    // the panel gets a window, and on every timer tick (a window moved to another display).
    void updatePictureResolution();
    PictureResolution getPictureResolution() const noexcept { return pictureResolution; }
    // Undo and redo of the processor's history of the user's steps, shown on the panel at once.
    void undoLastStep() override;
    void redoNextStep() override;
    // Moves the controls and the A | B switch to what the processor holds now, after a change the
    // panel made through the processor (a step undone, a set switched, a preset chosen).
    void followProcessor() override;

    // What the settings menu works on.
    juce::Component& getOwnerComponent() override { return *this; }
    Menu& getMenu() override { return menu; }
    BaseProcessor& getBaseProcessor() override { return baseProcessor; }
    const juce::OwnedArray<Knob>& getKnobs() const override { return knobs; }
    const juce::OwnedArray<Toggle>& getToggles() const override { return toggles; }
    void showAbout() override { about.toFront(true); }

    // The host's parameter number of the control's parameter, -1 for a control without one.
    int getControlParameterIndex(juce::Component& component) override;

    void timerCallback() override;
    void mouseUp(const juce::MouseEvent& e) override;
    // Command-Z undoes the last step, Command-Shift-Z and Command-Y redo it (Ctrl on Linux and
    // Windows). Keys that the focused control leaves unused arrive here.
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    static constexpr int meterPeriodMilliseconds = 41;

    // Where the meters read their values when the engine is elsewhere (a panel in another process
    // or on the far side of a plug-in's ports); unset, they read the processor's engine.
    std::function<double(int meterIndex)> meterSource;

    BaseProcessor& baseProcessor;
    // The pictures stay decoded while this panel is open.
    PictureStore::Use pictureStoreUse;
    const int bottomBarHeight = 29;
    Menu menu;
    int editorWidth = 0;
    int editorHeight = 0;
    juce::ImageComponent background{juce::String()};
    ImageButton settingsButton;
    TransparentButton aboutButton;
    ImageButton bannerButton;
    PresetManager presetManager;
    ComparisonSwitch comparisonSwitch;
    About about;
    // Names the hovered or dragged knob's parameter with its value, above the controls.
    ValueReadout valueReadout;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<SliderBinding> knobBindings;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<ButtonBinding> toggleBindings;
    juce::HashMap<int, Meter*> meters{101};
    juce::OwnedArray<ParameterBinding> parameterWatchers;

private:
    juce::String parameterIdAt(int index) const;
    juce::RangedAudioParameter* parameterAt(int index) const;
    // Makes each gesture on the control one step of the processor's history, named after the
    // parameter.
    void recordStepsOf(ParameterBinding& binding, const juce::String& name, const Knob* knob = nullptr);
    void showActiveSlot();
    juce::StringArray drawnPictureNames() const;

    int shownComparisonVersion = -1;
    PictureResolution pictureResolution = PictureResolution::twice;
    bool pictureResolutionChosen = false;
    juce::String panelPictureName{"Background_png"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseEditor)
};
} // namespace QVA
