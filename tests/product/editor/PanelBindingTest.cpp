/*
 * Checks the two-way binding between the panel's controls and the processor's parameters. It
 * covers frames following parameters, controls writing parameters, and the power parameter
 * swapping the background picture and keeping the lamp and lever toggles in step, including when
 * the power changes off the message thread. It also checks that the VU needle follows the engine's
 * meter. The LinkGesture fixture drives a real window's peer with the mouse to check the
 * Gain/Makeup link, which is enabled only during a right-button drag on either of those two knobs.
 */
#include "PanelTestSupport.h"

#include <thread>

namespace
{
using Binding = Panel;

TEST_F(Binding, ParametersMoveTheirControlsFrames)
{
    // A float knob's frame is the normalised value times 127, truncated: 0.25 gives 31.75, shown
    // as frame 31.
    EXPECT_EQ(knob("Gain").getFrameIndex(), 31) << "Gain's default 0.25";
    EXPECT_EQ(knob("VULevel").getFrameIndex(), 1) << "the meter shows gain reduction by default";
    EXPECT_EQ(knob("Mix").getFrameIndex(), 127);

    const std::pair<const char*, float> floats[] = {
        {"Peak Rec", 0.5f}, {"Gain", 1.0f}, {"Emphasis", 0.0f}, {"Makeup", 0.333967f}, {"Mix", 0.398224f}};
    for (const auto& [id, value] : floats)
    {
        setRaw(id, value);
        // The cast truncates, so Makeup at 0.333967 (42.41) shows frame 42 and Mix at 0.398224
        // (50.57) shows frame 50, not the nearest frame.
        EXPECT_EQ(knob(id).getFrameIndex(), static_cast<int>(127.0 * static_cast<double>(value))) << id;
    }
    // Choice parameters take their raw index directly as the frame, so positions 0, 1 and 2 show
    // frames 0, 1 and 2.
    for (int choice = 0; choice < 3; ++choice)
    {
        setRaw("Cell Select", static_cast<float>(choice));
        setRaw("VULevel", static_cast<float>(choice));
        EXPECT_EQ(knob("Cell Select").getFrameIndex(), choice);
        EXPECT_EQ(knob("VULevel").getFrameIndex(), choice);
    }

    // The mode lever's frame runs opposite to its parameter: raw 0 draws frame 1 and raw 1 draws
    // frame 0.
    auto& modeSwitch = *editor->toggles[2];
    EXPECT_EQ(modeSwitch.getFrameIndex(), 1) << "Compress: lever down";
    setRaw("Mode", 1.0f);
    EXPECT_EQ(modeSwitch.getFrameIndex(), 0) << "Limit: lever up";
}

TEST_F(Binding, ControlsMoveTheirParameters)
{
    knob("Peak Rec").setValue(0.6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(raw("Peak Rec"), 0.6f);
    // A choice knob snaps a value between positions to the nearest one, so 1.6 becomes position 2
    // in both the parameter and the knob.
    knob("Cell Select").setValue(1.6, juce::sendNotificationSync);
    EXPECT_EQ(raw("Cell Select"), 2.0f);
    EXPECT_EQ(knob("Cell Select").getValue(), 2.0) << "a choice knob rests on a choice";
    // The fourth toggle is bound to Ext Sidechain, and a synchronous notification writes it
    // straight through.
    editor->toggles[3]->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(raw("Ext Sidechain"), 1.0f);
}

TEST_F(Binding, PowerSwapsThePanelPictureAndBothPowerTogglesAgree)
{
    ASSERT_TRUE(editor->panelPicture(true).isValid());
    ASSERT_TRUE(editor->panelPicture(false).isValid());
    EXPECT_NE(editor->panelPicture(true), editor->panelPicture(false));
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(true));
    EXPECT_EQ(lamp().getFrameIndex(), 1) << "lit";
    EXPECT_EQ(powerSwitch().getFrameIndex(), 0) << "lever up";

    setRaw("Power", 0.0f);
    // Each check follows a pump of the message loop, so any update the binding posts
    // asynchronously has been delivered before the picture and toggles are read.
    pumpMessages();
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));
    EXPECT_FALSE(lamp().getToggleState());
    EXPECT_FALSE(powerSwitch().getToggleState());
    EXPECT_EQ(lamp().getFrameIndex(), 0) << "dark";
    EXPECT_EQ(powerSwitch().getFrameIndex(), 1) << "lever down";

    // Either toggle drives the parameter, and the other follows.
    lamp().setToggleState(true, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_EQ(raw("Power"), 1.0f);
    EXPECT_TRUE(powerSwitch().getToggleState());
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(true));

    powerSwitch().setToggleState(false, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_EQ(raw("Power"), 0.0f);
    EXPECT_FALSE(lamp().getToggleState());
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));
}

TEST_F(Binding, APanelOpenedWithThePowerOffShowsTheOffPicture)
{
    // The old editor is destroyed before the power goes off, so the new panel must read the off
    // state while it is built rather than hear about it as a change.
    editor.reset();
    setRaw("Power", 0.0f);
    editor.reset(static_cast<OstrelMkIIEditor*>(processor.createEditor()));
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));
    EXPECT_EQ(powerSwitch().getFrameIndex(), 1);
}

TEST_F(Binding, APowerChangeFromAnotherThreadReachesThePanelOnTheMessageThread)
{
    std::thread host([this] { setRaw("Power", 0.0f); });
    // The host thread has finished before the pump, so all that is left is the panel's update
    // being delivered on the message thread.
    host.join();
    pumpMessages(100);
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));
    EXPECT_FALSE(lamp().getToggleState());
}

TEST_F(Binding, TheVuMeterShowsTheEnginesNeedleAndRestsWithThePowerOff)
{
    // Twenty blocks of 256 samples of a 0.5-amplitude sine give the engine's meter a non-zero
    // reading; the timer callback is then called directly instead of waiting for the editor's
    // timer.
    processor.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i, 0.5f * std::sin(0.05f * static_cast<float>(block * 256 + i)));
        processor.processBlock(buffer, midi);
    }
    editor->timerCallback();
    const auto reading = processor.getDsp()->getMeterValue(0);
    // The needle's value is the engine's first meter reading clamped to the range 0 to 1.
    EXPECT_EQ(vuMeter().getValue(), std::clamp(reading, 0.0, 1.0));
    EXPECT_GT(vuMeter().getFrameIndex(), 0) << "with the power on the needle is off its rest";

    setRaw("Power", 0.0f);
    buffer.clear();
    // One silent block with the power off, then one timer tick, is enough to bring the needle to
    // value 0 and frame 0.
    processor.processBlock(buffer, midi);
    editor->timerCallback();
    EXPECT_EQ(vuMeter().getValue(), 0.0);
    EXPECT_EQ(vuMeter().getFrameIndex(), 0);
}

// The Gain knob's centre and a point above it, in the editor's coordinates.
struct Drag
{
    juce::Point<float> from;
    juce::Point<float> to;
};

// These tests need a real window, so SetUp stops the test when no display is present instead of
// failing on the peer.
class LinkGesture : public Panel
{
protected:
    void SetUp() override { ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run"; }

    void drag(const juce::String& id, int button, float pixelsUp, bool& linkDuringDrag)
    {
        TestWindow window(*editor);
        PeerMouse mouse(window.peer());
        const auto centre = knob(id).getBounds().getCentre().toFloat();
        mouse.move(centre);
        mouse.press(centre, button);
        mouse.drag(centre - juce::Point<float>(0.0f, pixelsUp / 2.0f), button);
        mouse.drag(centre - juce::Point<float>(0.0f, pixelsUp), button);
        // The link is read before the release, because the release ends it.
        linkDuringDrag = processor.gainMakeupLink->enabled;
        mouse.release(centre - juce::Point<float>(0.0f, pixelsUp));
    }
};

TEST_F(LinkGesture, ARightButtonDragOnGainMovesMakeupTheOtherWay)
{
    bool linked = false;
    // Gain goes from its default 0.25 up by 0.1 to 0.35, and the link moves Makeup down by the
    // same 0.1, from 0.5 to 0.40.
    drag("Gain", PeerMouse::right, 21.5f, linked); // a tenth of the 215-pixel normal travel
    EXPECT_TRUE(linked);
    EXPECT_FALSE(processor.gainMakeupLink->enabled) << "the link ends with the right button";
    EXPECT_NEAR(parameter("Gain").getValue(), 0.35f, 1e-5f);
    EXPECT_NEAR(parameter("Makeup").getValue(), 0.40f, 1e-5f);
}

TEST_F(LinkGesture, ARightButtonDragOnMakeupMovesGainTheOtherWay)
{
    bool linked = false;
    // Minus 43 pixels is a fifth of the travel downward: Makeup drops from 0.5 to 0.30, and Gain
    // rises from 0.25 to 0.45.
    drag("Makeup", PeerMouse::right, -43.0f, linked);
    EXPECT_TRUE(linked);
    EXPECT_NEAR(parameter("Makeup").getValue(), 0.30f, 1e-5f);
    EXPECT_NEAR(parameter("Gain").getValue(), 0.45f, 1e-5f);
    EXPECT_FALSE(processor.gainMakeupLink->enabled);
}

TEST_F(LinkGesture, HostAutomationOnAnotherThreadDuringTheDragMovesTheOtherKnobOnTheEditorsTimer)
{
    // Off the message thread the link only records the move; the panel's timer applies it.
    processor.gainMakeupLink->enabled = true;
    // Makeup moves from 0.5 to 0.4, a step of -0.1, so once the timer applies the link Gain rises
    // from 0.25 to 0.35; the link is switched on and off by hand because no mouse gesture is
    // involved.
    std::thread([this] { parameter("Makeup").setValueNotifyingHost(0.4f); }).join();
    EXPECT_NEAR(parameter("Gain").getValue(), 0.25f, 1e-6f) << "nothing moves off the message thread";
    editor->timerCallback();
    processor.gainMakeupLink->enabled = false;
    EXPECT_NEAR(parameter("Gain").getValue(), 0.35f, 1e-5f);
}

TEST_F(LinkGesture, ALeftButtonDragOnGainMovesGainAlone)
{
    bool linked = true;
    drag("Gain", PeerMouse::left, 21.5f, linked);
    EXPECT_FALSE(linked);
    EXPECT_NEAR(parameter("Gain").getValue(), 0.35f, 1e-5f);
    EXPECT_FLOAT_EQ(parameter("Makeup").getValue(), 0.5f);
}

TEST_F(LinkGesture, ARightButtonDragElsewhereLeavesTheLinkOff)
{
    bool linked = true;
    // Peak Rec starts at 0.0, so 43 pixels take it to 0.2; a right drag on it leaves Gain and
    // Makeup at their defaults.
    drag("Peak Rec", PeerMouse::right, 43.0f, linked);
    EXPECT_FALSE(linked);
    EXPECT_NEAR(parameter("Peak Rec").getValue(), 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(parameter("Gain").getValue(), 0.25f);
    EXPECT_FLOAT_EQ(parameter("Makeup").getValue(), 0.5f);
}

TEST_F(LinkGesture, AClickOnTheLampSwitchesThePower)
{
    TestWindow window(*editor);
    PeerMouse mouse(window.peer());
    const auto onLamp = lamp().getBounds().getCentre().toFloat();
    mouse.move(onLamp);
    mouse.click(onLamp);
    pumpMessages();
    EXPECT_EQ(raw("Power"), 0.0f);
    EXPECT_FALSE(powerSwitch().getToggleState());
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));

    // The one-second wait keeps the click on the lever from being paired with the click on the
    // lamp as a double-click.
    mouse.wait(1000);
    const auto onSwitch = powerSwitch().getBounds().getCentre().toFloat();
    mouse.move(onSwitch);
    mouse.click(onSwitch);
    pumpMessages();
    EXPECT_EQ(raw("Power"), 1.0f);
    EXPECT_TRUE(lamp().getToggleState());
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(true));
}
} // namespace
