#pragma once

#include "MenuLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace QVA
{
class BaseEditor;

// The editor's settings menu: knob mode, knob sensitivity and GUI size (applied at once and kept
// in the per-user settings file), the maker's update page, the manual, the About overlay, the
// information report and the preset listing.
class Menu
{
public:
    // The item ids; 1 to 11 are also the stored preference values.
    enum MenuChoice
    {
        linear = 1,
        circular,
        normal,
        medium,
        low,
        sizeXS,
        sizeS,
        sizeM,
        sizeL,
        sizeXL,
        sizeXXL,
        checkForUpdates,
        openManual,
        showAbout,
        showPluginInfo,
        savePresetListing
    };

    Menu(BaseEditor& owner, const juce::String& settingsFilePath);
    virtual ~Menu();

    // Builds the pop-up from the current choices and opens it at the mouse; returns at once.
    void show();
    // The pop-up in the panel's look; its sub-menus open in the same look.
    juce::PopupMenu createPopupMenu() const;

    // The pop-up's result handler. It holds the editor weakly: a choice that arrives after the
    // editor was deleted does nothing.
    std::function<void(int)> createResultHandler();
    void handleMenuResult(int itemId);

    void setKnobMode(MenuChoice choice);
    void setKnobSensitivity(MenuChoice choice);
    void setUiSize(MenuChoice choice);
    void saveSettings();

    // Opens the save dialog; the listing is written from its callback.
    void savePreset();
    // The dialog's callback, holding the editor weakly like the pop-up's handler.
    std::function<void(const juce::FileChooser&)> createPresetChosenHandler();
    void writePresetListing(const juce::File& file) const;

    void showInformationReport() const;
    void openManualFile() const;
    void openUpdatePage() const;

    juce::File getManualFile() const;
    juce::URL getManualUrl() const;
    juce::URL getUpdatePageUrl() const;

    static int sensitivityPixels(MenuChoice choice);
    static double scaleFactor(MenuChoice choice);
    // The GUI size whose scale is nearest to `scale` (a host's scale factor, for example).
    static MenuChoice nearestUiSize(double scale);

    BaseEditor& editor;
    MenuChoice knobMode = linear;
    MenuChoice knobSensitivity = normal;
    MenuChoice uiSize = sizeM;
    // The three preference texts as the settings file holds them (see SettingsFile.h).
    juce::DynamicObject::Ptr settings;
    juce::String settingsPath;

    // Where the manual is looked for, and how addresses and files are handed to the system; tests
    // replace these to observe the commands without starting a browser.
    juce::File applicationsFolder;
    std::function<void(const juce::URL&)> launchUrl;
    std::function<void(const juce::File&)> openFile;

    // One look for the menus of every open editor; it lives while any of them does, so a pop-up
    // left open by a closed editor keeps its look.
    juce::SharedResourcePointer<MenuLookAndFeel> lookAndFeel;

private:
    std::unique_ptr<juce::FileChooser> presetChooser;

    JUCE_DECLARE_NON_COPYABLE(Menu)
};

} // namespace QVA
