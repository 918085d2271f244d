/*
 * Tests the editor menu's Presets sub-menu and its commands for saving and showing user presets,
 * all inside a temporary home folder. Each test builds a SmallProcessor and a SmallEditor and
 * points the menu at a preset folder in that home. It then drives the menu by calling its result
 * handler or name handler with an id or a name, not by clicking. It checks the parameters, the
 * edit session's undo history and current preset name, and the files in the folder. The dialog
 * tests need a display and pump messages so that modal windows open and close.
 */
#include "EditorTestSupport.h"

namespace
{
using Choice = QVA::Menu::MenuChoice;

class UserPresetMenu : public ::testing::Test
{
protected:
    // This runs before each test, so every preset a test saves lands in the temporary folder and
    // not in the default one; the first test builds its own editor to see that default.
    void SetUp() override { menu().userPresetFolder = folder; }

    QVA::Menu& menu() { return editor->menu; }
    juce::RangedAudioParameter& level() { return *processor.parameters.getParameter("Level"); }

    // The "Presets" sub-menu's entries, as "id text" with " (disabled)" where it cannot be chosen.
    std::vector<std::string> presetsMenu()
    {
        std::vector<std::string> shown;
        // Each top-level entry resets this, so deeper entries are kept only while the last
        // top-level entry seen was the Presets sub-menu.
        bool inside = false;
        for (const auto& e : menuEntries(menu().createPopupMenu()))
        {
            if (e.depth == 0)
                inside = e.subMenu && e.text == "Presets";
            else if (inside)
                shown.push_back(e.separator ? std::string("---")
                                            : std::to_string(e.id) + " " + e.text.toStdString() +
                                                  (e.enabled ? "" : " (disabled)"));
        }
        return shown;
    }

    // Members are built in declaration order, so the home must come first: the folder's
    // initialiser calls it, and the editor below already takes its default folder from it.
    TemporaryHome home;
    juce::File folder = home.home().getChildFile("My Presets");
    SmallProcessor processor;
    // The editor is held by pointer so that tests can destroy it partway through and check that
    // handlers and dialogs that outlive it do nothing.
    std::unique_ptr<SmallEditor> editor = std::make_unique<SmallEditor>(processor);
};

TEST_F(UserPresetMenu, TheFolderIsTheUsersPresetFolder)
{
    // This test builds a fresh editor because SetUp has already redirected the fixture's own menu.
    SmallEditor fresh(processor);
    EXPECT_EQ(fresh.menu.userPresetFolder, QVA::UserPresets::defaultFolder());
    EXPECT_TRUE(fresh.menu.userPresetFolder.isAChildOf(home.home())) << "it follows the user's home";
}

TEST_F(UserPresetMenu, ListsTheProgramsThenTheUserPresetsByNameWithDamagedOnesDisabled)
{
    EXPECT_EQ(presetsMenu(), (std::vector<std::string>{"101 First", "102 Second"}))
        << "no user presets yet, no separator";

    ASSERT_TRUE(menu().saveUserPresetAs("Zeta"));
    ASSERT_TRUE(menu().saveUserPresetAs("alpha bright"));
    // The XML is cut short, so the menu still lists the file but disabled. Ids follow names
    // regardless of case, so alpha bright gets 1001, Broken 1002 and Zeta 1003.
    ASSERT_TRUE(folder.getChildFile("Broken.xml").replaceWithText("<PRESET name=\"Broken\"><PARAM"));
    EXPECT_EQ(presetsMenu(), (std::vector<std::string>{"101 First", "102 Second", "---", "1001 alpha bright",
                                                       "1002 Broken (disabled)", "1003 Zeta"}));

    // A damaged file chosen anyway (its id) changes nothing.
    level().setValueNotifyingHost(0.9f);
    // Calling the handler with the id directly skips the popup's disabled flag, as a host's menu
    // might.
    menu().createResultHandler()(1002);
    EXPECT_FLOAT_EQ(level().getValue(), 0.9f);
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST_F(UserPresetMenu, ALongNameIsCutAndTwoFilesOfOneNameAreToldApartByTheirFileNames)
{
    const auto longName = juce::String::repeatedString("Very long name ", 10).trim();
    ASSERT_TRUE(menu().saveUserPresetAs(longName));
    ASSERT_TRUE(menu().saveUserPresetAs("Kick"));
    // The copy holds the same preset name, so both entries get their file names appended, and the
    // copy sorts first.
    ASSERT_TRUE(folder.getChildFile("Kick.xml").copyFileTo(folder.getChildFile("Kick copy.xml")));

    const auto shown = presetsMenu();
    // The expected six entries are two programs, a separator and three presets.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[3], "1001 Kick (Kick copy.xml)");
    EXPECT_EQ(shown[4], "1002 Kick (Kick.xml)");
    // This drops the leading id and its space.
    const auto cut = juce::String::fromUTF8(shown[5].c_str()).fromFirstOccurrenceOf(" ", false, false);
    EXPECT_LE(cut.length(), 48) << cut;
    // The cut text must be at most 48 characters, end in the ellipsis character 0x2026, and be a
    // start of the full name.
    EXPECT_TRUE(cut.endsWithChar(0x2026)) << cut;
    EXPECT_TRUE(longName.startsWith(cut.dropLastCharacters(1))) << cut;
}

TEST_F(UserPresetMenu, ChoosingAUserPresetAppliesItAsOneStep)
{
    level().setValueNotifyingHost(0.8f);
    processor.parameters.getParameter("Colour")->setValueNotifyingHost(1.0f);
    ASSERT_TRUE(menu().saveUserPresetAs("Bright"));
    level().setValueNotifyingHost(0.1f);
    processor.parameters.getParameter("Colour")->setValueNotifyingHost(0.0f);
    // The bindings are refreshed before applying, so the knob check afterwards tests the effect of
    // the apply itself.
    editor->refreshBindings();
    ASSERT_EQ(presetsMenu().back(), "1001 Bright");

    menu().createResultHandler()(1001);
    EXPECT_FLOAT_EQ(level().getValue(), 0.8f);
    EXPECT_FLOAT_EQ(processor.parameters.getParameter("Colour")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(editor->knobs[0]->getValue()), 0.8f) << "the knob shows it at once";
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Bright");
    EXPECT_EQ(processor.editSession().getUserPresetName(), "Bright");

    editor->undoLastStep();
    EXPECT_FLOAT_EQ(level().getValue(), 0.1f) << "one step takes both values back";
    EXPECT_FLOAT_EQ(processor.parameters.getParameter("Colour")->getValue(), 0.0f);
    // Only the preset's step was recorded; the setValueNotifyingHost calls earlier in the test
    // left no undo step.
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST_F(UserPresetMenu, APresetFileGoneSinceTheMenuOpenedChangesNothing)
{
    level().setValueNotifyingHost(0.8f);
    ASSERT_TRUE(menu().saveUserPresetAs("Gone"));
    level().setValueNotifyingHost(0.3f);
    ASSERT_EQ(presetsMenu().back(), "1001 Gone");
    // The file is removed after the menu listed it, and choosing its id must then change nothing
    // and record no step.
    ASSERT_TRUE(folder.deleteRecursively());
    menu().createResultHandler()(1001);
    EXPECT_FLOAT_EQ(level().getValue(), 0.3f);
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST_F(UserPresetMenu, TheNameDialogsCallbackSavesUnderTheNameGiven)
{
    level().setValueNotifyingHost(0.6f);
    // Result 0 stands for a cancelled dialog, and blank names save nothing. An accepted name is
    // trimmed, so "  Vocal take 3 " is saved as "Vocal take 3".
    const struct
    {
        int result;
        const char* name;
        bool saved;
    } cases[] = {
        {0, "Cancelled", false},
        {1, "   ", false},
        {1, "", false},
        {1, "  Vocal take 3 ", true},
    };
    for (const auto& c : cases)
    {
        menu().createUserPresetNameHandler()(c.result, c.name);
        const auto file = QVA::UserPresets::fileFor(folder, juce::String(c.name).trim());
        EXPECT_EQ(file.existsAsFile(), c.saved) << c.name;
    }
    // Only the one accepted case wrote a file.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_EQ(processor.editSession().getUserPresetName(), "Vocal take 3");

    const auto preset = QVA::UserPresets::read(QVA::UserPresets::fileFor(folder, "Vocal take 3"), processor);
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->name, "Vocal take 3");
    // The saved preset holds the level of 0.6 set at the top of the test.
    EXPECT_FLOAT_EQ(preset->setting.values[SmallProcessor::levelIndex], 0.6f);
    EXPECT_EQ(presetsMenu().back(), "1001 Vocal take 3");

    // A handler whose editor has closed saves nothing.
    auto handler = menu().createUserPresetNameHandler();
    // This handler was made before the editor was destroyed and is only called afterwards, with a
    // valid name.
    editor.reset();
    handler(1, "Late");
    EXPECT_FALSE(QVA::UserPresets::fileFor(folder, "Late").exists());
}

TEST_F(UserPresetMenu, SaveAsksForANameInADialogThatClosesWithItsEditor)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    // The dialog is looked for only after messages are pumped.
    menu().createResultHandler()(Choice::saveUserPreset);
    pumpMessages();
    auto* dialog = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Save User Preset...");
    EXPECT_NE(dialog->getTextEditor("name"), nullptr);

    // A SafePointer becomes null once its component is deleted, which is how the test sees the
    // dialog close along with the editor.
    juce::Component::SafePointer<juce::Component> safeDialog(dialog);
    editor.reset();
    pumpMessages();
    EXPECT_EQ(safeDialog.getComponent(), nullptr);
    EXPECT_FALSE(folder.exists()) << "nothing was saved";
}

TEST_F(UserPresetMenu, SaveThroughTheDialogsButton)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    // A current preset name is noted here so that the dialog proposes it.
    processor.editSession().noteUserPreset("Last one");
    menu().createResultHandler()(Choice::saveUserPreset);
    pumpMessages();
    auto* dialog = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTextEditorContents("name"), "Last one") << "the current preset's name is proposed";
    dialog->getTextEditor("name")->setText("From the dialog");
    // This acts as the dialog's button with result 1, the result the name handler saves on.
    dialog->exitModalState(1);
    pumpMessages();
    EXPECT_TRUE(QVA::UserPresets::fileFor(folder, "From the dialog").existsAsFile());
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F(UserPresetMenu, ShowPresetFolderHandsTheFolderToTheSystem)
{
    juce::StringArray opened;
    // Both hooks are replaced so that nothing opens on the machine; the test expects exactly one
    // entry, the folder's full path.
    menu().openFile = [&opened](const juce::File& file) { opened.add(file.getFullPathName()); };
    menu().launchUrl = [&opened](const juce::URL& url) { opened.add(url.toString(false)); };
    menu().createResultHandler()(Choice::showPresetFolder);
    EXPECT_EQ(opened, juce::StringArray(folder.getFullPathName()));
    EXPECT_TRUE(folder.isDirectory()) << "a missing folder is made first";
}
} // namespace
