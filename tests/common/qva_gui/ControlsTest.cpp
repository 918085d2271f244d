/*
 * Tests the filmstrip controls. The knob must pick the frame for its value, be placed by its
 * centre, turn with either mouse button and report right-button gestures around its value changes.
 * The toggle shows the top or bottom frame and flips on every click, the image button shows its
 * pressed frame only while held, and the transparent button clicks without drawing. Frames are
 * recognised by colour through the test support, and the mouse tests go through a real window
 * peer, so they need a display.
 */
#include "GuiTestSupport.h"
#include "support/ReadableParamNames.h"

#include "qva_gui/ImageButton.h"
#include "qva_gui/Knob.h"
#include "qva_gui/Toggle.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Frames are drawn at half size, as the panel's artwork is.
constexpr int frameWidth = 40;
constexpr int frameHeight = 36;

juce::Point<int> centreOf(const juce::Component& c)
{
    return {c.getWidth() / 2, c.getHeight() / 2};
}

// One knob case: a filmstrip of numFrames frames, the slider's range and step, the value set and
// the frame it must show.
struct KnobFrameCase
{
    int numFrames;
    double minimum;
    double maximum;
    double interval;
    double value;
    int expectedFrame;
};

void PrintTo(const KnobFrameCase& c, std::ostream* os)
{
    *os << c.numFrames << " frames from " << c.minimum << " to " << c.maximum << " step " << c.interval
        << " value " << c.value << " frame " << c.expectedFrame;
}

class KnobFrames : public ::testing::TestWithParam<KnobFrameCase>
{
};

TEST_P(KnobFrames, DrawsTheFrameForItsPositionInTheRange)
{
    const auto c = GetParam();
    QVA::Knob knob(makeFilmstrip(c.numFrames, frameWidth, frameHeight), c.numFrames, {30, 30, 20, 18});
    knob.setRange(c.minimum, c.maximum, c.interval);
    knob.setValue(c.value, juce::dontSendNotification);

    EXPECT_EQ(knob.getFrameIndex(), c.expectedFrame);
    const auto image = render(knob);
    // The centre and two opposite corners are checked, so the chosen frame must cover the whole
    // bounds.
    EXPECT_EQ(frameAt(image, centreOf(knob), c.numFrames), c.expectedFrame);
    EXPECT_EQ(frameAt(image, {1, 1}, c.numFrames), c.expectedFrame) << "the frame fills the knob's bounds";
    EXPECT_EQ(frameAt(image, {knob.getWidth() - 2, knob.getHeight() - 2}, c.numFrames), c.expectedFrame);
}

// For 128 frames the expected frame is the value's position times 127, rounded down: 0.5 gives
// 63.5, so 63, and 0.999 gives 126.87, so 126; only the maximum reaches 127.
INSTANTIATE_TEST_SUITE_P(
    Filmstrip, KnobFrames,
    ::testing::Values(KnobFrameCase{128, 0.0, 1.0, 0.0, 0.0, 0}, KnobFrameCase{128, 0.0, 1.0, 0.0, 0.5, 63},
                      KnobFrameCase{128, 0.0, 1.0, 0.0, 0.999, 126},
                      KnobFrameCase{128, 0.0, 1.0, 0.0, 1.0, 127},
                      // A three-choice parameter: the range steps by whole choices.
                      KnobFrameCase{3, 0.0, 2.0, 1.0, 0.0, 0}, KnobFrameCase{3, 0.0, 2.0, 1.0, 1.0, 1},
                      KnobFrameCase{3, 0.0, 2.0, 1.0, 1.4, 1}, KnobFrameCase{3, 0.0, 2.0, 1.0, 1.6, 2},
                      KnobFrameCase{3, 0.0, 2.0, 1.0, 2.0, 2},
                      // An offset range: frames count from the minimum.
                      KnobFrameCase{11, -5.0, 5.0, 0.0, 0.0, 5}),
    ReadableParamName());

TEST(Knob, IsPlacedByItsCentreWithHalvesTruncated)
{
    // Each given area is a centre and a size; the top-left is the centre minus half the size,
    // halves rounded down: 250 - 64/2 = 218, and for 80 by 79, 254 - 40 = 214 and 68 - 39 = 29.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] = {
        {{250, 215, 64, 64}, {218, 183, 64, 64}},
        {{254, 68, 80, 79}, {214, 29, 80, 79}},
        {{410, 147, 113, 112}, {354, 91, 113, 112}},
        {{871, 147, 113, 112}, {815, 91, 113, 112}},
    };
    for (const auto& [area, expected] : cases)
    {
        QVA::Knob knob(makeFilmstrip(3, frameWidth, frameHeight), 3, area);
        EXPECT_EQ(knob.getBounds(), expected) << area.toString();
        // designBounds must keep the placed rectangle, not the centre area it was given.
        EXPECT_EQ(knob.designBounds, expected) << area.toString();
    }
}

TEST(Knob, StartsAsAHorizontalVerticalDragKnobWithoutTextBox)
{
    QVA::Knob knob(makeFilmstrip(3, frameWidth, frameHeight), 3, {50, 50, 20, 20});
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // snapValue returns the raw value, so any snapping comes from the range's interval alone.
    EXPECT_EQ(knob.snapValue(0.3712, juce::Slider::absoluteDrag), 0.3712) << "the knob adds no snapping";
}

TEST(Knob, WithAnUnknownPictureDrawsNothingButStillTurns)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    QVA::Knob knob(juce::String("NoSuchPicture_png"), 128, {60, 60, 80, 80});
    knob.setRange(0.0, 1.0);
    knob.setValue(0.7, juce::dontSendNotification);
    // Centred at 60,60 with a size of 80 by 80, the bounds start at 20,20.
    EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(20, 20, 80, 80));
    EXPECT_TRUE(isFullyTransparent(render(knob)));

    // A press at the knob's centre dragged 40 pixels up must still raise the value, even though no
    // picture was drawn.
    knob.setValue(0.0, juce::dontSendNotification);
    TestWindow window(knob);
    PeerMouse mouse(window.peer());
    mouse.press({60.0f, 60.0f}, PeerMouse::left);
    mouse.drag({60.0f, 20.0f}, PeerMouse::left);
    mouse.release({60.0f, 20.0f});
    EXPECT_GT(knob.getValue(), 0.0);
}

// Records the order in which a knob reports a gesture: the right-button callbacks, value changes
// and the end of the drag.
struct KnobGestureLog
{
    // Each callback appends a label, so the vector keeps the order in which the knob calls them.
    explicit KnobGestureLog(QVA::Knob& knob)
    {
        knob.onRightMouseDown = [this] { events.push_back("right down"); };
        knob.onRightMouseUp = [this] { events.push_back("right up"); };
        knob.onValueChange = [this] { events.push_back("value"); };
        knob.onDragEnd = [this] { events.push_back("drag end"); };
    }

    // Drops runs of equal labels, since a drag reports many value changes: "value, value, value"
    // becomes one "value".
    std::vector<std::string> withoutRepeatedValues() const
    {
        std::vector<std::string> result;
        for (const auto& e : events)
            if (result.empty() || result.back() != e)
                result.push_back(e);
        return result;
    }

    std::vector<std::string> events;
};

TEST(Knob, RightButtonDragTurnsTheKnobBetweenItsTwoCallbacks)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    QVA::Knob knob(makeFilmstrip(128, frameWidth, frameHeight), 128, {60, 60, 80, 80});
    knob.setRange(0.0, 1.0);
    KnobGestureLog log(knob);
    TestWindow window(knob);
    PeerMouse mouse(window.peer());

    mouse.press({60.0f, 60.0f}, PeerMouse::right);
    mouse.drag({60.0f, 50.0f}, PeerMouse::right);
    mouse.drag({60.0f, 17.0f}, PeerMouse::right);
    mouse.release({60.0f, 17.0f});

    // The drag goes from y 60 to 17, 43 pixels up, over a 0..1 range, so 43 / 250 = 0.172.
    EXPECT_NEAR(knob.getValue(), 43.0 / 250.0, 1e-9) << "the slider's default drag distance is 250 pixels";
    // The right-button callbacks bracket the value changes, and the drag end comes after the
    // right-up.
    EXPECT_EQ(log.withoutRepeatedValues(),
              (std::vector<std::string>{"right down", "value", "right up", "drag end"}));
    // Each right-button callback fires once for the gesture, not on every drag event.
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "right down"), 1);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "right up"), 1);
}

TEST(Knob, LeftButtonDragLeavesTheRightButtonCallbacksAlone)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    QVA::Knob knob(makeFilmstrip(128, frameWidth, frameHeight), 128, {60, 60, 80, 80});
    knob.setRange(0.0, 1.0);
    KnobGestureLog log(knob);
    TestWindow window(knob);
    PeerMouse mouse(window.peer());

    mouse.press({60.0f, 60.0f}, PeerMouse::left);
    mouse.drag({85.0f, 60.0f}, PeerMouse::left);
    mouse.release({85.0f, 60.0f});

    EXPECT_NEAR(knob.getValue(), 25.0 / 250.0, 1e-9) << "a rightward drag turns the knob up too";
    // A left drag logs only value changes and the drag end; no right-button callback fires.
    EXPECT_EQ(log.withoutRepeatedValues(), (std::vector<std::string>{"value", "drag end"}));
}

// One toggle case: whether the filmstrip is read inverted, the state set, and the frame it must
// show.
struct ToggleFrameCase
{
    bool inverted;
    bool state;
    int expectedFrame;
};

void PrintTo(const ToggleFrameCase& c, std::ostream* os)
{
    *os << (c.inverted ? "inverted " : "") << (c.state ? "on" : "off") << " frame " << c.expectedFrame;
}

class ToggleFrames : public ::testing::TestWithParam<ToggleFrameCase>
{
};

TEST_P(ToggleFrames, OnShowsTheTopFrameUnlessInverted)
{
    const auto c = GetParam();
    QVA::Toggle toggle(makeFilmstrip(2, frameWidth, frameHeight), {10, 20, 20, 18});
    toggle.inverted = c.inverted;
    toggle.setToggleState(c.state, juce::dontSendNotification);
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(10, 20, 20, 18));
    const auto image = render(toggle);
    EXPECT_EQ(frameAt(image, centreOf(toggle), 2), c.expectedFrame);
    EXPECT_EQ(frameAt(image, {0, 0}, 2), c.expectedFrame) << "nothing but the frame is drawn";
    // {19, 17} is the last pixel of the 20 by 18 bounds.
    EXPECT_EQ(frameAt(image, {19, 17}, 2), c.expectedFrame);
}

// Uninverted, on shows frame 0 and off frame 1; inverted swaps them.
INSTANTIATE_TEST_SUITE_P(Filmstrip, ToggleFrames,
                         ::testing::Values(ToggleFrameCase{false, true, 0}, ToggleFrameCase{false, false, 1},
                                           ToggleFrameCase{true, true, 1}, ToggleFrameCase{true, false, 0}),
                         ReadableParamName());

TEST(Toggle, AClickFlipsItAndADoubleClickEndsWhereItStarted)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    QVA::Toggle toggle(makeFilmstrip(2, frameWidth, frameHeight), {10, 10, 40, 36});
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };
    TestWindow window(toggle);
    PeerMouse mouse(window.peer());
    const juce::Point<float> centre{30.0f, 28.0f};

    mouse.move(centre);
    mouse.click(centre);
    EXPECT_TRUE(toggle.getToggleState());
    EXPECT_EQ(clicks, 1);

    // The two-second pause keeps the next clicks from joining the first; the two quick clicks
    // after it form a double-click that still flips twice, making three clicks in all.
    mouse.wait(2000);
    mouse.click(centre);
    mouse.click(centre);
    EXPECT_TRUE(toggle.getToggleState()) << "a double-click flips the state twice";
    EXPECT_EQ(clicks, 3);

    mouse.wait(2000);
    // After another pause a single click at a different point inside the 10..50 bounds must turn
    // it off.
    mouse.move({12.0f, 12.0f});
    mouse.click({12.0f, 12.0f});
    EXPECT_FALSE(toggle.getToggleState()) << "after a double-click the toggle still answers single clicks";
}

TEST(Toggle, WithAnUnknownPictureDrawsNothing)
{
    QVA::Toggle toggle(juce::String("NoSuchPicture_png"), {0, 0, 30, 26});
    toggle.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(0, 0, 30, 26));
    EXPECT_TRUE(isFullyTransparent(render(toggle)));
}

TEST(ImageButton, ShowsThePressedFrameOnlyWhileHeldDown)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    QVA::ImageButton button(makeFilmstrip(2, frameWidth, frameHeight), 2, {5, 5, 20, 18});
    EXPECT_EQ(button.getName(), "ImageButton");
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    TestWindow window(button);
    PeerMouse mouse(window.peer());
    const juce::Point<float> centre{15.0f, 14.0f};
    // centre is in window coordinates and inside in the button's own; with the button at 5,5 both
    // are the same pixel.
    const juce::Point<int> inside{10, 9};

    EXPECT_EQ(frameAt(render(button), inside, 2), 0);
    mouse.move(centre);
    ASSERT_TRUE(button.isOver());
    EXPECT_EQ(frameAt(render(button), inside, 2), 0) << "hovering keeps the normal frame";
    mouse.press(centre, PeerMouse::left);
    ASSERT_TRUE(button.isDown());
    // Frame 1 is the pressed frame and is drawn only while isDown holds.
    EXPECT_EQ(frameAt(render(button), inside, 2), 1);
    mouse.release(centre);
    EXPECT_EQ(frameAt(render(button), inside, 2), 0);
    EXPECT_EQ(clicks, 1);
}

TEST(ImageButton, ANewPictureBringsItsOwnFrameSize)
{
    QVA::ImageButton button;
    button.setBounds(0, 0, 20, 18);
    EXPECT_TRUE(isFullyTransparent(render(button))) << "a button without a picture draws nothing";

    // Three frames of a different size: frame 1 is now the second third of the picture.
    juce::Image strip(juce::Image::ARGB, 10, 3 * 12, true);
    {
        juce::Graphics g(strip);
        for (int frame = 0; frame < 3; ++frame)
        {
            g.setColour(frameColour(frame + 5));
            g.fillRect(0, frame * 12, 10, 12);
        }
    }
    button.setImage(strip, 3);
    juce::Image image(juce::Image::ARGB, 20, 18, true);
    juce::Graphics g(image);
    button.paintButton(g, false, true);
    // paintButton with its last argument true paints the held-down state. Frame 1 was filled with
    // frameColour(6), so it must cover the button from its centre to its last pixel.
    EXPECT_EQ(frameAt(image, {10, 9}, 16), 6);
    EXPECT_EQ(frameAt(image, {19, 17}, 16), 6);
}

TEST(TransparentButton, ClicksButNeverDraws)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    QVA::TransparentButton button;
    EXPECT_EQ(button.getName(), "TransparentButton");
    button.setBounds(0, 0, 30, 30);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    TestWindow window(button);
    PeerMouse mouse(window.peer());
    mouse.move({15.0f, 15.0f});
    mouse.press({15.0f, 15.0f}, PeerMouse::left);
    // Rendering while the button is held shows that even the down state draws nothing.
    EXPECT_TRUE(isFullyTransparent(render(button)));
    mouse.release({15.0f, 15.0f});
    EXPECT_EQ(clicks, 1);
}
} // namespace
