/*
 * Checks the edit history as a user meets it: undo and redo from keys and menu items, one step per
 * whole drag, wheel turn, switch click, double-click, linked drag or program choice, and no steps
 * for host automation or a restored state. The fixture opens the editor in a real window, then
 * sends the mouse and keys through the window's peer, so they reach whichever component has the
 * focus. The history belongs to the processor's edit session, so it outlives a closed editor, and
 * a new panel picks it up.
 */
#include "PanelTestSupport.h"

namespace
{
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// The panel in a window, driven as a user drives it: the mouse through the window's peer and keys
// through the peer to whatever has the keyboard focus.
class PanelHistory : public Panel
{
protected:
    void SetUp() override
    {
        // Without a display no peer exists, so SetUp stops the test before opening the window.
        ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
        openWindow();
    }

    void TearDown() override
    {
        // Any pop-up menu is dismissed and the message loop run before the window closes, so
        // nothing from one test reaches the next.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
        closeWindow();
    }

    void openWindow()
    {
        window = std::make_unique<TestWindow>(*editor);
        mouse = std::make_unique<PeerMouse>(window->peer());
        pumpMessages();
    }

    void closeWindow()
    {
        mouse.reset();
        window.reset();
    }

    // A press on the knob, a drag upwards in several moves and the release.
    void dragKnob(const juce::String& id, float pixelsUp, int button = PeerMouse::left, int moves = 8)
    {
        // The wait keeps this press from being paired with an earlier click as a double-click,
        // which would return the knob to its default instead of starting a drag.
        mouse->wait(1000);
        const auto centre = knob(id).getBounds().getCentre().toFloat();
        mouse->move(centre);
        mouse->press(centre, button);
        for (int i = 1; i <= moves; ++i)
            mouse->drag(centre - juce::Point<float>(0.0f, pixelsUp * static_cast<float>(i) / moves), button);
        mouse->release(centre - juce::Point<float>(0.0f, pixelsUp));
        pumpMessages();
    }

    void clickAt(juce::Point<float> where, int button = PeerMouse::left)
    {
        mouse->wait(1000);
        mouse->move(where);
        mouse->click(where, button);
        pumpMessages();
    }

    bool pressKey(int key, int modifiers)
    {
        // The peer reports whether any component used the key, so the tests can check that the
        // undo and redo keys were taken and not left to the host.
        const auto used = window->peer().handleKeyPress(juce::KeyPress(key, modifiers, 0));
        pumpMessages();
        return used;
    }
    bool undoKey() { return pressKey('Z', command); }

    void wheelNotch(const juce::String& id, float deltaY)
    {
        // Each notch is stamped 100 ms after the last, so the notches of one turn arrive close
        // together in time.
        wheelTime += 100;
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        window->peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse,
                                        knob(id).getBounds().getCentre().toFloat(), wheelTime, details);
        pumpMessages();
    }
    juce::int64 wheelTime = juce::Time::currentTimeMillis();

    // The settings menu's first two items as the pop-up would show them.
    std::pair<MenuEntry, MenuEntry> undoAndRedoItems()
    {
        const auto entries = menuEntries(editor->menu.createPopupMenu());
        // at() throws if the menu has fewer than two entries, so a missing undo or redo item fails
        // the test.
        return {entries.at(0), entries.at(1)};
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouse> mouse;
};

TEST_F(PanelHistory, AWholeDragIsOneStepThatTheKeysUndoAndRedo)
{
    const struct
    {
        int key;
        int modifiers;
        const char* what;
    } redoKeys[] = {{'Z', command | shift, "Ctrl+Shift+Z"},
                    {'Y', command, "Ctrl+Y"},
                    {'z', command | shift, "lower case"}};
    // Each pass drags, undoes and redoes, so the drag is left in place and the history grows by
    // one step per pass.
    for (const auto& redo : redoKeys)
    {
        const auto before = parameter("Peak Rec").getValue();
        dragKnob("Peak Rec", 43.0f); // a fifth of the 215-pixel travel, in eight moves
        const auto after = parameter("Peak Rec").getValue();
        ASSERT_NEAR(after, before + 0.2f, 1e-5f) << redo.what;

        EXPECT_TRUE(undoKey()) << redo.what;
        EXPECT_FLOAT_EQ(parameter("Peak Rec").getValue(), before) << "one step took the whole drag back";
        EXPECT_FLOAT_EQ(static_cast<float>(knob("Peak Rec").getValue()), parameter("Peak Rec").getValue())
            << "the knob shows it at once";

        EXPECT_TRUE(pressKey(redo.key, redo.modifiers)) << redo.what;
        EXPECT_FLOAT_EQ(parameter("Peak Rec").getValue(), after) << redo.what;
        EXPECT_FALSE(processor.editSession().canRedo()) << redo.what;
    }
    // Three drags, three steps.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(undoKey());
    // Three drags of +0.2 each from 0.0 took Peak Rec to 0.6, and three undos bring it back to
    // 0.0.
    EXPECT_FLOAT_EQ(raw("Peak Rec"), 0.0f);
    EXPECT_FALSE(processor.editSession().canUndo());
}

TEST_F(PanelHistory, ATurnOfTheWheelIsOneStepAndAPauseStartsAnother)
{
    setRaw("Mix", 0.3f);
    for (int notch = 0; notch < 5; ++notch)
        wheelNotch("Mix", 0.1f / 0.15f); // a tenth of the range each
    ASSERT_NEAR(raw("Mix"), 0.8f, 1e-4f);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Mix");

    // This is a real sleep on the wall clock, long enough that the next notch is grouped into a
    // new turn.
    juce::Thread::sleep(700); // a pause: the next notch starts a turn of its own
    wheelNotch("Mix", -0.1f / 0.15f);
    wheelNotch("Mix", -0.1f / 0.15f);
    ASSERT_NEAR(raw("Mix"), 0.6f, 1e-4f);

    editor->undoLastStep();
    EXPECT_NEAR(raw("Mix"), 0.8f, 1e-4f) << "the second turn, both notches";
    editor->undoLastStep();
    EXPECT_NEAR(raw("Mix"), 0.3f, 1e-4f) << "the first turn, all five notches";
    EXPECT_FALSE(processor.editSession().canUndo());

    // A drag right after a turn is a step of its own.
    wheelNotch("Mix", 0.1f / 0.15f);
    dragKnob("Mix", 43.0f);
    editor->undoLastStep();
    // Mix went 0.3 to 0.4 with the notch, then plus 0.2 with the drag to 0.6; undoing only the
    // drag leaves 0.4.
    EXPECT_NEAR(raw("Mix"), 0.4f, 1e-4f);
}

TEST_F(PanelHistory, KeysWithoutCommandOrWithOtherLettersAreLeftAlone)
{
    dragKnob("Gain", 43.0f);
    const auto moved = parameter("Gain").getValue();
    // The keys tried here are Z without Command, Shift+Z, Command+X, Command+Shift+Y and
    // Command+Alt+Z; none of them may undo or redo the drag.
    for (const auto& [key, modifiers] :
         std::vector<std::pair<int, int>>{{'Z', 0},
                                          {'Z', shift},
                                          {'X', command},
                                          {'Y', command | shift},
                                          {'Z', command | juce::ModifierKeys::altModifier}})
    {
        pressKey(key, modifiers);
        EXPECT_FLOAT_EQ(parameter("Gain").getValue(), moved) << key << " " << modifiers;
    }
}

TEST_F(PanelHistory, ALinkedRightButtonDragOnGainIsOneStepForBothKnobs)
{
    dragKnob("Gain", 21.5f, PeerMouse::right);
    ASSERT_NEAR(parameter("Gain").getValue(), 0.35f, 1e-5f);
    ASSERT_NEAR(parameter("Makeup").getValue(), 0.40f, 1e-5f);
    // A linked drag is stored as one step named after the dragged knob, and that step holds the
    // Makeup move too.
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Gain");

    EXPECT_TRUE(undoKey());
    EXPECT_FLOAT_EQ(parameter("Gain").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(parameter("Makeup").getValue(), 0.5f) << "the linked knob comes back with it";
    EXPECT_FALSE(processor.editSession().canUndo());

    pressKey('Y', command);
    EXPECT_NEAR(parameter("Gain").getValue(), 0.35f, 1e-5f);
    EXPECT_NEAR(parameter("Makeup").getValue(), 0.40f, 1e-5f);
}

TEST_F(PanelHistory, ASwitchClickAndAReturnToTheDefaultAreOneStepEach)
{
    clickAt(editor->toggles[2]->getBounds().getCentre().toFloat()); // Mode
    ASSERT_EQ(raw("Mode"), 1.0f);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Mode");

    // A double-click on a knob returns it to its default.
    setRaw("Mix", 0.3f);
    const auto onMix = knob("Mix").getBounds().getCentre().toFloat();
    // clickAt waits before its click, but the second click follows at once, so the two together
    // make a double-click.
    clickAt(onMix);
    mouse->click(onMix);
    pumpMessages();
    // Mix's default is the top of its range, 1.0.
    ASSERT_FLOAT_EQ(raw("Mix"), 1.0f);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Mix");

    EXPECT_TRUE(undoKey());
    EXPECT_FLOAT_EQ(raw("Mix"), 0.3f) << "the host's value before the double-click";
    EXPECT_EQ(raw("Mode"), 1.0f);
    EXPECT_TRUE(undoKey());
    EXPECT_EQ(raw("Mode"), 0.0f);
    EXPECT_FALSE(editor->toggles[2]->getToggleState());
    // Mix was set by setRaw, which counts as host automation, so undoing the double-click restores
    // 0.3 without adding a step of its own.
    EXPECT_FALSE(processor.editSession().canUndo()) << "host automation of Mix made no step";
}

TEST_F(PanelHistory, HostAutomationIsNoStepAndARestoredStateClearsTheHistory)
{
    dragKnob("Emphasis", 43.0f);
    setRaw("Peak Rec", 0.7f);
    parameter("Gain").beginChangeGesture();
    parameter("Gain").setValueNotifyingHost(0.6f);
    parameter("Gain").endChangeGesture();
    // Host changes, including a full begin and end gesture on Gain, are handled on the timer, and
    // none of them adds a step.
    editor->timerCallback();
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Emphasis") << "the host's moves are not steps";

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    // Saving and then restoring the same state still clears the history.
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    editor->timerCallback();
    EXPECT_FALSE(processor.editSession().canUndo());
    const auto [undoItem, redoItem] = undoAndRedoItems();
    EXPECT_FALSE(undoItem.enabled);
    // With nothing to undo, the item reads plain "Undo" with no step name.
    EXPECT_EQ(undoItem.text, "Undo");

    const auto emphasis = parameter("Emphasis").getValue();
    undoKey();
    // The undo key does nothing after the restore; the drag made before it cannot be undone.
    EXPECT_FLOAT_EQ(parameter("Emphasis").getValue(), emphasis);
}

TEST_F(PanelHistory, TheMenuNamesTheStepsAndDisablesWhatIsNotThere)
{
    auto [undoItem, redoItem] = undoAndRedoItems();
    EXPECT_EQ(undoItem.id, QVA::Menu::undoStep);
    EXPECT_EQ(redoItem.id, QVA::Menu::redoStep);
    EXPECT_EQ(std::make_pair(undoItem.text, undoItem.enabled), std::make_pair(juce::String("Undo"), false));
    EXPECT_EQ(std::make_pair(redoItem.text, redoItem.enabled), std::make_pair(juce::String("Redo"), false));
    // The items name the keys the panel answers, as the system writes them.
    EXPECT_EQ(undoItem.shortcut,
              juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0).getTextDescriptionWithIcons());
    EXPECT_EQ(redoItem.shortcut,
              juce::KeyPress('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)
                  .getTextDescriptionWithIcons());
    // Whatever symbols the system uses for the Command key, the shortcut text must still name the
    // letter Z.
    EXPECT_TRUE(undoItem.shortcut.containsIgnoreCase("z")) << undoItem.shortcut;

    dragKnob("Peak Rec", 43.0f);
    std::tie(undoItem, redoItem) = undoAndRedoItems();
    EXPECT_EQ(std::make_pair(undoItem.text, undoItem.enabled),
              std::make_pair(juce::String("Undo Peak Rec"), true));
    EXPECT_FALSE(redoItem.enabled);

    // The items act as the keys do.
    editor->menu.createResultHandler()(QVA::Menu::undoStep);
    EXPECT_FLOAT_EQ(raw("Peak Rec"), 0.0f);
    std::tie(undoItem, redoItem) = undoAndRedoItems();
    EXPECT_FALSE(undoItem.enabled);
    EXPECT_EQ(std::make_pair(redoItem.text, redoItem.enabled),
              std::make_pair(juce::String("Redo Peak Rec"), true));
    editor->menu.createResultHandler()(QVA::Menu::redoStep);
    EXPECT_NEAR(raw("Peak Rec"), 0.2f, 1e-5f);
}

TEST_F(PanelHistory, TheHistoryOutlivesThePanel)
{
    dragKnob("Gain", 43.0f);
    const auto moved = parameter("Gain").getValue();
    closeWindow();
    editor.reset();

    editor.reset(static_cast<OstrelMkIIEditor*>(processor.createEditor()));
    openWindow();
    EXPECT_EQ(std::get<0>(undoAndRedoItems()).text, "Undo Gain");
    // Clicking the bare panel gives it the keyboard focus, because a new window's keys would not
    // reach the editor otherwise.
    clickAt({640.0f, 40.0f}); // the bare panel takes the focus for the keys
    EXPECT_TRUE(undoKey());
    EXPECT_FLOAT_EQ(parameter("Gain").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(knob("Gain").getValue()), 0.25f);
    pressKey('Z', command | shift);
    EXPECT_FLOAT_EQ(parameter("Gain").getValue(), moved);
}

TEST_F(PanelHistory, AClickAnywhereGivesThePanelTheKeys)
{
    const juce::Point<float> places[] = {
        {640.0f, 40.0f},                                       // bare panel
        {600.0f, 310.0f},                                      // empty part of the bar
        knob("Mix").getBounds().getCentre().toFloat(),         // a knob
        editor->toggles[3]->getBounds().getCentre().toFloat(), // a switch (it takes the focus itself)
    };
    for (const auto& where : places)
    {
        dragKnob("Peak Rec", 21.5f);
        const auto moved = parameter("Peak Rec").getValue();
        // The focus is cleared before each click, so the check shows that the click itself gave
        // the panel the keys.
        juce::Component::unfocusAllComponents();
        pumpMessages();
        ASSERT_FALSE(editor->hasKeyboardFocus(true));
        clickAt(where);
        // A click on the switch is a step of its own; undo that first.
        if (processor.editSession().getUndoStepName() == "Ext Sidechain")
            undoKey();
        EXPECT_TRUE(editor->hasKeyboardFocus(true)) << where.toString();
        EXPECT_TRUE(undoKey()) << where.toString();
        EXPECT_LT(parameter("Peak Rec").getValue(), moved) << where.toString();
    }
}

TEST_F(PanelHistory, AFocusedKnobDoesNotSwallowTheKeys)
{
    // A knob that takes the focus (for its own arrow keys) hands the command keys on.
    auto& peakRec = knob("Peak Rec");
    // Knobs do not take the keyboard focus by default, so it is switched on here to test the case
    // where one does.
    peakRec.setWantsKeyboardFocus(true);
    dragKnob("Peak Rec", 43.0f);
    peakRec.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(peakRec.hasKeyboardFocus(false));
    EXPECT_TRUE(undoKey());
    EXPECT_FLOAT_EQ(raw("Peak Rec"), 0.0f);

    // Its own keys move it one step per press.
    EXPECT_TRUE(pressKey(juce::KeyPress::upKey, 0));
    EXPECT_TRUE(pressKey(juce::KeyPress::upKey, 0));
    const auto twoUp = raw("Peak Rec");
    EXPECT_GT(twoUp, 0.0f);
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Peak Rec");
    EXPECT_TRUE(undoKey());
    // Each arrow press is a step of its own: one undo leaves Peak Rec between 0 and the value
    // after two presses.
    EXPECT_GT(raw("Peak Rec"), 0.0f);
    EXPECT_LT(raw("Peak Rec"), twoUp);
    EXPECT_TRUE(undoKey());
    EXPECT_FLOAT_EQ(raw("Peak Rec"), 0.0f);
}
} // namespace

namespace
{
TEST_F(PanelHistory, AProgramChosenFromThePresetsMenuIsOneStepNamedAfterIt)
{
    // The sub-menu lists the 21 factory programs by name, each under 101 + its index.
    std::vector<MenuEntry> programs;
    // Only entries one level deep whose ids fall between the first program item and the first user
    // preset item are counted as factory programs.
    for (const auto& e : menuEntries(editor->menu.createPopupMenu()))
        if (e.depth == 1 && e.id > QVA::Menu::firstProgramItem - 1 && e.id < QVA::Menu::firstUserPresetItem)
            programs.push_back(e);
    ASSERT_EQ(programs.size(), 21u);
    for (size_t i = 0; i < programs.size(); ++i)
        EXPECT_EQ(programs[i].text, processor.getProgramName(static_cast<int>(i)));

    // The drag first creates a "Gain" step, so the program choice must push a separate step on top
    // of it and not merge with it.
    dragKnob("Gain", 43.0f);
    const auto before = processor.captureSetting();
    const auto warmth = std::find_if(programs.begin(), programs.end(),
                                     [](const MenuEntry& e) { return e.text == "Vintage Warmth"; });
    ASSERT_NE(warmth, programs.end());
    // A program's index is its menu id minus the first program item's id.
    const auto index = warmth->id - QVA::Menu::firstProgramItem;
    editor->menu.createResultHandler()(warmth->id);
    EXPECT_EQ(processor.captureSetting(), processor.getProgramSetting(index));
    EXPECT_EQ(processor.getCurrentProgram(), index);
    EXPECT_FLOAT_EQ(static_cast<float>(knob("Gain").getValue()), raw("Gain")) << "the panel follows at once";
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Vintage Warmth");

    EXPECT_TRUE(undoKey());
    EXPECT_EQ(processor.captureSetting(), before) << "one step takes every value back";
    EXPECT_EQ(processor.editSession().getUndoStepName(), "Gain");
}
} // namespace
