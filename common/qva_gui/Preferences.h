#pragma once

namespace QVA
{
// The ids of the settings menu's items. 1 to 11 are also the values of the user's three
// preferences.
struct MenuItems
{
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
        savePresetListing,
        undoStep,
        redoStep,
        copyAToB,
        copyBToA,
        saveUserPreset,
        showPresetFolder,
        // The "Presets" sub-menu: a factory program's id is this plus its index (at most 32
        // programs), a user preset's this plus its place in the folder's listing.
        firstProgramItem = 101,
        firstUserPresetItem = 1001
    };
};

using MenuChoice = MenuItems::MenuChoice;

// The user's preferences for the panels of every plug-in on this layer: how a knob follows a drag,
// how far the mouse travels for a knob's whole range, and the size panels are drawn at. The
// settings menu applies them and the settings file keeps them.
struct Preferences
{
    MenuChoice knobMode = MenuItems::linear;
    MenuChoice knobSensitivity = MenuItems::normal;
    MenuChoice uiSize = MenuItems::sizeM;

    // The mouse travel in pixels for a drag across a knob's whole range: 215, 290 or 370.
    static int sensitivityPixels(MenuChoice knobSensitivity);
    // The desktop scale of a GUI size; 1.0 for a choice that is not one.
    static double scaleFactor(MenuChoice uiSize);
    // The GUI size itself, sizeM for a choice that is not one.
    static MenuChoice uiSizeOrDefault(MenuChoice choice);
    // The GUI size whose scale is nearest to `scale` (a host's scale factor, for example).
    static MenuChoice nearestUiSize(double scale);
};
} // namespace QVA
