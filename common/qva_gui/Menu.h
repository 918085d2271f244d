#pragma once

#include "MenuLookAndFeel.h"
#include "Preferences.h"
#include "qva_base_processor/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace QVA
{
class MenuOwner;

// The editor's settings menu: undo and redo, knob mode, knob sensitivity and GUI size (applied at
// once and kept in the per-user settings file), the maker's update page, the manual, the About
// overlay, the information report, the preset listing, the A/B copies and the presets: factory
// programs and the user's own, saved under a name in the user's preset folder.
class Menu
{
public:
    // The item ids (Preferences.h), also named as members: Menu::MenuChoice, Menu::linear.
    using MenuChoice = QVA::MenuChoice;
    using enum MenuItems::MenuChoice;

    Menu(MenuOwner& owner, const juce::String& settingsFilePath);
    virtual ~Menu();

    // Builds the pop-up from the current choices and opens it at the mouse; returns at once.
    void show();
    // The pop-up in the panel's look; its sub-menus open in the same look. The user presets it
    // lists are kept, so that a choice applies the file that was shown.
    juce::PopupMenu createPopupMenu();

    // The pop-up's result handler. It holds the editor weakly: a choice that arrives after the
    // editor was deleted does nothing.
    std::function<void(int)> createResultHandler();
    void handleMenuResult(int itemId);

    void setKnobMode(MenuChoice choice);
    void setKnobSensitivity(MenuChoice choice);
    void setUiSize(MenuChoice choice);
    // Saves this editor's value of one preference (a key of the settings file) and leaves the file's
    // others as they are.
    void saveSettings(const juce::Identifier& key);

    // Opens the save dialog; the listing is written from its callback.
    void savePreset();
    // The dialog's callback, holding the editor weakly like the pop-up's handler.
    std::function<void(const juce::FileChooser&)> createPresetChosenHandler();
    void writePresetListing(const juce::File& file) const;

    // Asks for a name in a dialog; the preset is saved from its callback.
    void askUserPresetName();
    // The dialog's callback: a result of 0 is a cancel. Holds the editor weakly.
    std::function<void(int result, const juce::String& name)> createUserPresetNameHandler();
    // Saves the current settings as the user preset `name` in `userPresetFolder`; false when the
    // name is blank or the file cannot be written.
    bool saveUserPresetAs(const juce::String& name);
    // Opens the user preset folder (made if missing) through `openFile`.
    void openUserPresetFolder();

    void showInformationReport() const;
    void openManualFile() const;
    void openUpdatePage() const;

    juce::File getManualFile() const;
    juce::URL getManualUrl() const;
    juce::URL getUpdatePageUrl() const;

    MenuOwner& editor;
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
    // Where user presets are kept and listed; tests point it elsewhere.
    juce::File userPresetFolder;

    // One look for the menus of every open editor; it lives while any of them does, so a pop-up
    // left open by a closed editor keeps its look.
    juce::SharedResourcePointer<MenuLookAndFeel> lookAndFeel;

private:
    juce::PopupMenu createPresetsMenu();
    void addUndoItems(juce::PopupMenu& menu) const;
    bool handleEditCommand(int itemId);
    bool handlePresetChoice(int itemId);

    std::unique_ptr<juce::FileChooser> presetChooser;
    std::unique_ptr<juce::AlertWindow> presetNameDialog;
    std::vector<UserPresets::Entry> listedUserPresets;

    JUCE_DECLARE_NON_COPYABLE(Menu)
};

// Reads the settings file named by the menu's path and applies knob mode, sensitivity and size
// through the menu; a missing or unreadable file, or unknown values, give the defaults per key.
void loadSettings(Menu& menu);

} // namespace QVA
