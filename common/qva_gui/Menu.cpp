/*
 * Builds the editor's settings pop-up and carries out the chosen item. createPopupMenu assembles
 * the items from the current choices, the edit session's undo state, the processor's programs and
 * the user preset files, and it keeps the listed files. handleMenuResult maps the chosen id back
 * to an action. Each preference goes through a setter that applies it to the knobs or the desktop
 * scale and records its text in `settings`; saveSettings then writes just that key. The pop-up,
 * file chooser and name dialog answer asynchronously, so their callbacks pass through
 * whileOwnerExists and do nothing once the owner's component is gone.
 */
#include "Menu.h"

#include "InformationReport.h"
#include "Knob.h"
#include "MenuOwner.h"
#include "Resources.h"
#include "SettingsFile.h"
#include "Toggle.h"
#include "qva_base_processor/BaseProcessor.h"

#include <algorithm>

namespace QVA
{
namespace
{
// A depth-first walk that adds every MenuOwner in the tree, nested ones included.
void collectEditors(juce::Component& component,
                    juce::Array<juce::Component::SafePointer<juce::Component>>& editors)
{
    if (dynamic_cast<MenuOwner*>(&component) != nullptr)
        editors.add(&component);
    for (auto* child : component.getChildren())
        collectEditors(*child, editors);
}

// When the global factor changes, JUCE keeps each open window at its pixel size and shrinks or
// grows its content to fit, which would cut the fixed-size editors off. Every open editor therefore
// re-announces its size; the window or plug-in wrapper holding it then takes the scaled size.
void rescaleOpenEditors()
{
    // Every editor is gathered before any announces its size, so resizing done by announceSize
    // cannot disturb the walk over peers; the SafePointers skip an editor deleted in between.
    juce::Array<juce::Component::SafePointer<juce::Component>> editors;
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            collectEditors(peer->getComponent(), editors);
    for (auto& editor : editors)
        if (auto* owner = dynamic_cast<MenuOwner*>(editor.getComponent()))
            owner->announceSize();
}

// Calls `use` with the menu of the owner if the owner's component still exists.
template <typename Use> auto whileOwnerExists(MenuOwner& owner, Use use)
{
    juce::Component::SafePointer<juce::Component> component(&owner.getOwnerComponent());
    // The owner is held as a raw pointer and used only after the component's SafePointer shows it
    // still exists; any arguments pass through to `use`.
    return [component, owner = &owner, use](auto&&... arguments)
    {
        if (component != nullptr)
            use(owner->getMenu(), arguments...);
    };
}

// A preset's name as the sub-menu shows it: a long one is cut, so that one name cannot make the
// menu as wide as the screen.
constexpr int maxShownNameLength = 48;

juce::String shownName(const juce::String& name)
{
    if (name.length() <= maxShownNameLength)
        return name;
    // A 60-character name keeps its first 47 characters, loses trailing spaces and gains one
    // appended character, so the result is at most 48 characters long.
    return name.substring(0, maxShownNameLength - 1).trimEnd() + juce::String::charToString(0x2026);
}

// The keys the editor answers (Cmd on macOS, Ctrl elsewhere), written as the system writes them.
juce::String shortcutText(int letter, bool withShift)
{
    const auto modifiers =
        juce::ModifierKeys::commandModifier | (withShift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress(letter, juce::ModifierKeys(modifiers), 0).getTextDescriptionWithIcons();
}

juce::PopupMenu::Item stepItem(int id, const juce::String& verb, const juce::String& stepName, bool enabled,
                               const juce::String& shortcut)
{
    // An empty step name leaves the bare verb, for example "Undo".
    juce::PopupMenu::Item item(stepName.isEmpty() ? verb : verb + " " + stepName);
    item.itemID = id;
    item.isEnabled = enabled;
    item.shortcutKeyDescription = shortcut;
    return item;
}
} // namespace

Menu::Menu(MenuOwner& owner, const juce::String& settingsFilePath)
    : editor(owner), settings(new juce::DynamicObject()), settingsPath(settingsFilePath),
      applicationsFolder(juce::File::getSpecialLocation(juce::File::globalApplicationsDirectory)),
      launchUrl([](const juce::URL& url) { url.launchInDefaultBrowser(); }),
      openFile([](const juce::File& file) { file.startAsProcess(); }),
      userPresetFolder(UserPresets::defaultFolder())
{
}

Menu::~Menu() = default;

void Menu::addUndoItems(juce::PopupMenu& menu) const
{
    auto& session = editor.getBaseProcessor().editSession();
    // Both items are always present; they are disabled when the session has nothing to undo or
    // redo.
    menu.addItem(
        stepItem(undoStep, "Undo", session.getUndoStepName(), session.canUndo(), shortcutText('z', false)));
    menu.addItem(
        stepItem(redoStep, "Redo", session.getRedoStepName(), session.canRedo(), shortcutText('z', true)));
}

juce::PopupMenu Menu::createPresetsMenu()
{
    auto& processor = editor.getBaseProcessor();
    juce::PopupMenu presets;
    // Program ids are firstProgramItem plus the program's index.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        presets.addItem(firstProgramItem + i, processor.getProgramName(i));

    // The list is stored so that handlePresetChoice turns an id back into the same entry that was
    // shown, even if the folder changes while the menu is open.
    listedUserPresets = UserPresets::list(userPresetFolder, processor);
    if (!listedUserPresets.empty())
        presets.addSeparator();
    for (size_t i = 0; i < listedUserPresets.size(); ++i)
    {
        const auto& entry = listedUserPresets[i];
        // Two files may hold one name (a copy made in the file manager); their file names tell
        // them apart.
        const auto shared =
            std::count_if(listedUserPresets.begin(), listedUserPresets.end(),
                          [&entry](const auto& other) { return other.name == entry.name; }) > 1;
        // A preset that is not usable is still listed, but greyed out and not selectable.
        presets.addItem(firstUserPresetItem + static_cast<int>(i),
                        shared ? shownName(entry.name) + " (" + entry.file.getFileName() + ")"
                               : shownName(entry.name),
                        entry.usable);
    }
    return presets;
}

juce::PopupMenu Menu::createPopupMenu()
{
    juce::PopupMenu knobModeMenu;
    knobModeMenu.addItem(linear, "Linear", true, knobMode == linear);
    knobModeMenu.addItem(circular, "Circular", true, knobMode == circular);

    juce::PopupMenu sensitivityMenu;
    sensitivityMenu.addItem(normal, "Normal", true, knobSensitivity == normal);
    sensitivityMenu.addItem(medium, "Medium", true, knobSensitivity == medium);
    sensitivityMenu.addItem(low, "Low", true, knobSensitivity == low);

    juce::PopupMenu sizeMenu;
    sizeMenu.addItem(sizeXS, "XS (80%)", true, uiSize == sizeXS);
    sizeMenu.addItem(sizeS, "S (90%)", true, uiSize == sizeS);
    sizeMenu.addItem(sizeM, "M (100%)", true, uiSize == sizeM);
    sizeMenu.addItem(sizeL, "L (110%)", true, uiSize == sizeL);
    sizeMenu.addItem(sizeXL, "XL (150%)", true, uiSize == sizeXL);
    sizeMenu.addItem(sizeXXL, "XXL (200%)", true, uiSize == sizeXXL);

    juce::PopupMenu menu;
    menu.setLookAndFeel(&lookAndFeel.get());
    addUndoItems(menu);
    menu.addSeparator();
    menu.addSubMenu("Knob Mode", knobModeMenu);
    menu.addSubMenu("Knob Sensitivity", sensitivityMenu);
    menu.addSubMenu("GUI Size", sizeMenu);
    menu.addSeparator();
    menu.addItem(checkForUpdates, "Check for Updates...");
    menu.addItem(openManual, "Open Manual...");
    menu.addItem(showAbout, "About...");
    menu.addSeparator();
    menu.addItem(showPluginInfo, "Plugin/DAW Info...");
    menu.addItem(savePresetListing, "Save Preset...");
    menu.addSeparator();
    menu.addItem(copyAToB, "Copy A to B");
    menu.addItem(copyBToA, "Copy B to A");
    menu.addSubMenu("Presets", createPresetsMenu());
    menu.addItem(saveUserPreset, "Save User Preset...");
    menu.addItem(showPresetFolder, "Show Preset Folder");
    return menu;
}

void Menu::show()
{
    // The handler runs later on the message thread, after show has returned.
    createPopupMenu().showMenuAsync(juce::PopupMenu::Options(), createResultHandler());
}

std::function<void(int)> Menu::createResultHandler()
{
    return whileOwnerExists(editor, [](Menu& menu, int itemId) { menu.handleMenuResult(itemId); });
}

void Menu::handleMenuResult(int itemId)
{
    // Each preference case applies the choice first and then saves only the key it changed.
    switch (itemId)
    {
    case linear:
    case circular:
        setKnobMode(static_cast<MenuChoice>(itemId));
        saveSettings(SettingsFile::knobModeKey);
        break;
    case normal:
    case medium:
    case low:
        setKnobSensitivity(static_cast<MenuChoice>(itemId));
        saveSettings(SettingsFile::knobSensitivityKey);
        break;
    case sizeXS:
    case sizeS:
    case sizeM:
    case sizeL:
    case sizeXL:
    case sizeXXL:
        setUiSize(static_cast<MenuChoice>(itemId));
        saveSettings(SettingsFile::guiSizeKey);
        break;
    case checkForUpdates:
        openUpdatePage();
        break;
    case openManual:
        openManualFile();
        break;
    case showAbout:
        editor.showAbout();
        break;
    case showPluginInfo:
        showInformationReport();
        break;
    case savePresetListing:
        savePreset();
        break;
    case saveUserPreset:
        askUserPresetName();
        break;
    case showPresetFolder:
        openUserPresetFolder();
        break;
    default:
        // Ids without a case of their own are the undo and redo steps, the A/B copies, and the
        // program and user preset ranges, tried in that order.
        if (!handleEditCommand(itemId))
            handlePresetChoice(itemId);
        break;
    }
}

bool Menu::handleEditCommand(int itemId)
{
    auto& processor = editor.getBaseProcessor();
    // Undo and redo return at once; the slot copies fall through to followProcessor so the
    // controls show the copied values.
    switch (itemId)
    {
    case undoStep:
        editor.undoLastStep();
        return true;
    case redoStep:
        editor.redoNextStep();
        return true;
    case copyAToB:
        processor.editSession().copySlot(0, 1);
        break;
    case copyBToA:
        processor.editSession().copySlot(1, 0);
        break;
    default:
        return false;
    }
    editor.followProcessor();
    return true;
}

bool Menu::handlePresetChoice(int itemId)
{
    auto& processor = editor.getBaseProcessor();
    const auto program = itemId - firstProgramItem;
    const auto userPreset = itemId - firstUserPresetItem;
    // The itemId < firstUserPresetItem test keeps an id in the user preset range from being taken
    // as a program.
    if (program >= 0 && program < processor.getNumPrograms() && itemId < firstUserPresetItem)
        processor.editSession().chooseProgramAsStep(program);
    else if (userPreset >= 0 && userPreset < static_cast<int>(listedUserPresets.size()) &&
             listedUserPresets[static_cast<size_t>(userPreset)].usable)
        processor.editSession().applyUserPresetAsStep(
            listedUserPresets[static_cast<size_t>(userPreset)].file);
    else
        return false;
    editor.followProcessor();
    return true;
}

void Menu::setKnobMode(MenuChoice choice)
{
    // Any choice other than circular becomes linear.
    knobMode = choice == circular ? circular : linear;
    const auto style =
        knobMode == circular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;
    for (auto* knob : editor.getKnobs())
    {
        const auto current = knob->getSliderStyle();
        // Knobs in LinearVertical style are left alone, and knobs already in the target style are
        // not set again.
        if (current != juce::Slider::LinearVertical && current != style)
            knob->setSliderStyle(style);
    }
    settings->setProperty(SettingsFile::knobModeKey, SettingsFile::textOf(knobMode));
}

void Menu::setKnobSensitivity(MenuChoice choice)
{
    // Any choice other than medium or low becomes normal.
    knobSensitivity = choice == medium || choice == low ? choice : normal;
    for (auto* knob : editor.getKnobs())
        knob->setMouseDragSensitivity(Preferences::sensitivityPixels(knobSensitivity));
    settings->setProperty(SettingsFile::knobSensitivityKey, SettingsFile::textOf(knobSensitivity));
}

void Menu::setUiSize(MenuChoice choice)
{
    uiSize = Preferences::uiSizeOrDefault(choice);
    // Global: every editor window of the host process is rescaled, other instances' included.
    auto& desktop = juce::Desktop::getInstance();
    const auto previousScale = desktop.getGlobalScaleFactor();
    desktop.setGlobalScaleFactor(static_cast<float>(Preferences::scaleFactor(uiSize)));
    // Only an actual change of factor rescales the editors; choosing the current size does nothing
    // more.
    if (desktop.getGlobalScaleFactor() != previousScale)
        rescaleOpenEditors();
    settings->setProperty(SettingsFile::guiSizeKey, SettingsFile::textOf(uiSize));
}

void Menu::saveSettings(const juce::Identifier& key)
{
    // An empty or relative path writes nothing; the choice stays in `settings` in memory.
    if (settingsPath.isEmpty() || !juce::File::isAbsolutePath(settingsPath))
        return;
    SettingsFile::save(juce::File(settingsPath), *settings, key);
}

void Menu::savePreset()
{
    // The chooser is kept in a member because it must outlive launchAsync. It filters on "*.h" and
    // asks for the system's own dialog.
    presetChooser = std::make_unique<juce::FileChooser>(
        "Save Preset...", juce::File::getSpecialLocation(juce::File::userDocumentsDirectory), "*.h", true);
    presetChooser->launchAsync(juce::FileBrowserComponent::saveMode |
                                   juce::FileBrowserComponent::canSelectFiles,
                               createPresetChosenHandler());
}

std::function<void(const juce::FileChooser&)> Menu::createPresetChosenHandler()
{
    return whileOwnerExists(editor,
                            [](Menu& menu, const juce::FileChooser& chooser)
                            {
                                menu.writePresetListing(chooser.getResult());
                                // Only the chooser that made this call is released; a later
                                // savePreset may already have replaced it.
                                if (&chooser == menu.presetChooser.get())
                                    menu.presetChooser.reset();
                            });
}

void Menu::writePresetListing(const juce::File& file) const
{
    // A cancelled chooser gives an empty File, so nothing is written.
    if (file == juce::File())
        return;

    // The controls follow their parameters on the editor's timer; the listing shows the values as
    // they are now, not as the last tick left the controls.
    editor.refreshBindings();
    juce::String listing;
    listing << "Preset for " << getProductInfo().displayName << "\n\n";
    for (auto* knob : editor.getKnobs())
        listing << knob->getComponentID() << ": " << juce::String(knob->getValue()) << "\n";
    for (auto* toggle : editor.getToggles())
    {
        // A toggle is written as 0 or 1. For a choice parameter, the choice at that index follows;
        // otherwise the line ends after the space.
        const auto state = toggle->getToggleState() ? 1 : 0;
        juce::String choiceText;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(
                editor.getBaseProcessor().parameters.getParameter(toggle->getComponentID())))
            choiceText = choice->choices[state];
        listing << toggle->getComponentID() << ": " << state << " " << choiceText << "\n";
    }
    // Plain 8-bit text without a byte-order mark; every line break is written as CR LF.
    file.replaceWithText(listing, false, false, "\r\n");
}

void Menu::askUserPresetName()
{
    // The dialog is parented to the editor's component and starts with the session's current user
    // preset name.
    presetNameDialog = std::make_unique<juce::AlertWindow>(
        "Save User Preset...", "Name of the preset:", juce::MessageBoxIconType::NoIcon,
        &editor.getOwnerComponent());
    presetNameDialog->addTextEditor("name", editor.getBaseProcessor().editSession().getUserPresetName());
    // Return gives result 1 (save) and Escape gives 0 (cancel).
    presetNameDialog->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    presetNameDialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));

    // The dialog belongs to the menu, so it closes with its editor; the name is read while the
    // dialog still exists.
    juce::Component::SafePointer<juce::AlertWindow> dialog(presetNameDialog.get());
    // The last argument leaves deletion to presetNameDialog, which owns the window.
    presetNameDialog->enterModalState(true,
                                      juce::ModalCallbackFunction::create(
                                          [dialog, handler = createUserPresetNameHandler()](int result)
                                          {
                                              // The name is read only while the window exists,
                                              // before the handler releases it.
                                              if (auto* window = dialog.getComponent())
                                                  handler(result, window->getTextEditorContents("name"));
                                          }),
                                      false);
}

std::function<void(int, const juce::String&)> Menu::createUserPresetNameHandler()
{
    return whileOwnerExists(editor,
                            [](Menu& menu, int result, const juce::String& name)
                            {
                                if (result != 0)
                                    menu.saveUserPresetAs(name);
                                // The dialog is released whether the name was saved or cancelled.
                                menu.presetNameDialog.reset();
                            });
}

bool Menu::saveUserPresetAs(const juce::String& name)
{
    const auto trimmed = name.trim();
    // Surrounding spaces are trimmed; a blank name or a failed write returns false and tells the
    // session nothing.
    if (trimmed.isEmpty() || !UserPresets::save(userPresetFolder, trimmed, editor.getBaseProcessor()))
        return false;
    // Only a successful save passes the trimmed name to the edit session.
    editor.getBaseProcessor().editSession().noteUserPreset(trimmed);
    return true;
}

void Menu::openUserPresetFolder()
{
    // Creating the folder first means the system always opens an existing folder, even before any
    // preset is saved.
    userPresetFolder.createDirectory();
    openFile(userPresetFolder);
}

void Menu::showInformationReport() const
{
    // The box is shown asynchronously with no callback, so this returns at once.
    juce::NativeMessageBox::showMessageBoxAsync(
        juce::MessageBoxIconType::NoIcon, getProductInfo().displayName,
        createInformationReport(editor.getBaseProcessor()), &editor.getOwnerComponent(), nullptr);
}

juce::File Menu::getManualFile() const
{
    // The manual is looked for under the applications folder, in the maker's folder, in Manuals,
    // named after the product's display name with ".pdf".
    return applicationsFolder.getChildFile(makerFolderName)
        .getChildFile("Manuals")
        .getChildFile(juce::String(getProductInfo().displayName) + ".pdf");
}

juce::URL Menu::getManualUrl() const
{
    return juce::URL(juce::String(makerWebSite) + "/files/content/products/halden_rx-4/" + makerFolderName +
                     "_" + getProductInfo().displayName + "_Manual.pdf");
}

juce::URL Menu::getUpdatePageUrl() const
{
    return juce::URL(juce::String(makerWebSite) + "/account");
}

void Menu::openManualFile() const
{
    const auto manual = getManualFile();
    // A local manual is preferred; without one, the web copy opens in the browser.
    if (manual.exists())
        openFile(manual);
    else
        launchUrl(getManualUrl());
}

void Menu::openUpdatePage() const
{
    launchUrl(getUpdatePageUrl());
}

void loadSettings(Menu& menu)
{
    // Without a usable path the default-constructed preferences apply. The setters normalise each
    // value, record its text and apply the size to the desktop scale; nothing is written back.
    Preferences preferences;
    if (menu.settingsPath.isNotEmpty() && juce::File::isAbsolutePath(menu.settingsPath))
        preferences = SettingsFile::readPreferences(juce::File(menu.settingsPath));
    menu.setKnobMode(preferences.knobMode);
    menu.setKnobSensitivity(preferences.knobSensitivity);
    menu.setUiSize(preferences.uiSize);
}
} // namespace QVA
