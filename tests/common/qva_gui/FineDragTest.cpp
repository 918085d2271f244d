#include "GuiTestSupport.h"

#include "qva_gui/Knob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A knob centred at (100, 100) of its window, dragged through the window's peer. Shift reaches
// JUCE's events through the modifier state the system keeps, as a real key press would set it.
class ShiftDrag : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
        knob.setRange(0.0, 1.0);
        window = std::make_unique<TestWindow>(knob);
        mouse = std::make_unique<PeerMouse>(window->peer());
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        mouse.reset();
        window.reset();
    }

    static void holdShift(bool held)
    {
        juce::ModifierKeys::currentModifiers =
            held ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
    }

    // The mouse's position `amount` along the mode's direction from the press: pixels up and to the
    // right in the linear mode, degrees clockwise around the centre in the circular one.
    juce::Point<float> along(double amount) const
    {
        if (circular)
        {
            const auto radians = juce::degreesToRadians(startDegrees + amount);
            return centre +
                   juce::Point<double>(30.0 * std::sin(radians), -30.0 * std::cos(radians)).toFloat();
        }
        return centre + juce::Point<double>(amount / 2.0, -amount / 2.0).toFloat();
    }

    void press(bool shift)
    {
        mouse->wait(1000);
        holdShift(shift);
        mouse->move(along(0.0));
        mouse->press(along(0.0), PeerMouse::left);
        travelled = 0.0;
    }

    // Moves on by `amount` in small steps, with Shift held or not.
    void moveOn(double amount, bool shift)
    {
        holdShift(shift);
        constexpr int steps = 10;
        for (int i = 1; i <= steps; ++i)
            mouse->drag(along(travelled + amount * i / steps), PeerMouse::left);
        travelled += amount;
    }

    void release()
    {
        mouse->release(along(travelled));
        holdShift(false);
    }

    double dragFromMiddle(double amount, bool shift)
    {
        knob.setValue(0.5, juce::dontSendNotification);
        press(shift);
        moveOn(amount, shift);
        release();
        return knob.getValue() - 0.5;
    }

    void useCircularMode(double fromDegrees)
    {
        circular = true;
        startDegrees = fromDegrees;
        knob.setSliderStyle(juce::Slider::Rotary);
    }

    QVA::Knob knob{makeFilmstrip(128, 40, 40), 128, {100, 100, 80, 80}};
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<PeerMouse> mouse;
    const juce::Point<float> centre{100.0f, 100.0f};
    bool circular = false;
    double startDegrees = 0.0;
    double travelled = 0.0;
};

TEST_F(ShiftDrag, MovesATenthAsFarInTheLinearModeAtEverySensitivity)
{
    for (const int pixelsForFullRange : {215, 290, 370})
        for (const double pixels : {40.0, -24.0, 7.0})
        {
            SCOPED_TRACE(juce::String(pixels) + " pixels at " + juce::String(pixelsForFullRange));
            knob.setMouseDragSensitivity(pixelsForFullRange);
            const auto plain = dragFromMiddle(pixels, false);
            const auto fine = dragFromMiddle(pixels, true);
            EXPECT_NEAR(plain, pixels / pixelsForFullRange, 0.01 / pixelsForFullRange);
            EXPECT_NEAR(fine, plain / 10.0, 0.01 / pixelsForFullRange);
        }
}

TEST_F(ShiftDrag, TurnsATenthAsFarInTheCircularMode)
{
    // The knob's picture turns 300 degrees over the range; the press is on the value's own angle.
    useCircularMode(0.0);
    for (const double degrees : {30.0, -45.0, 12.0})
    {
        SCOPED_TRACE(juce::String(degrees) + " degrees");
        const auto plain = dragFromMiddle(degrees, false);
        const auto fine = dragFromMiddle(degrees, true);
        EXPECT_NEAR(plain, degrees / 300.0, 0.05 / 300.0);
        EXPECT_NEAR(fine, plain / 10.0, 0.05 / 300.0);
    }
}

TEST_F(ShiftDrag, AShiftClickInTheCircularModeKeepsTheValue)
{
    // Without Shift the press takes the value drawn under the mouse; with it the value stays.
    useCircularMode(90.0);
    const struct
    {
        bool shift;
        double expected;
    } cases[] = {{true, 0.5}, {false, 0.8}};
    for (const auto& c : cases)
    {
        knob.setValue(0.5, juce::dontSendNotification);
        press(c.shift);
        EXPECT_NEAR(knob.getValue(), c.expected, 1e-6) << (c.shift ? "with Shift" : "without");
        release();
    }
}

TEST_F(ShiftDrag, ShiftPressedOrReleasedMidDragScalesOnlyTheMovesMadeWithIt)
{
    // Plain, fine, plain again: no jump where Shift changes, each stretch at its own rate.
    const struct
    {
        bool circular;
        double amount;
        double perFullRange;
    } modes[] = {{false, 40.0, 215.0}, {true, 30.0, 300.0}};
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.circular ? "circular" : "linear");
        if (m.circular)
            useCircularMode(0.0);
        knob.setMouseDragSensitivity(215);
        knob.setValue(0.5, juce::dontSendNotification);
        press(false);
        const double expectedAfter[] = {m.amount, m.amount * 1.1, m.amount * 2.1};
        const bool shiftHeld[] = {false, true, false};
        for (int stretch = 0; stretch < 3; ++stretch)
        {
            moveOn(m.amount, shiftHeld[stretch]);
            EXPECT_NEAR(knob.getValue() - 0.5, expectedAfter[stretch] / m.perFullRange, 0.05 / m.perFullRange)
                << "after stretch " << stretch;
        }
        release();
    }
}

TEST_F(ShiftDrag, AThreePositionKnobStillStepsButNeedsTenTimesTheDistance)
{
    knob.setRange(0.0, 2.0, 1.0);
    knob.setMouseDragSensitivity(215);
    const struct
    {
        double pixels;
        bool shift;
        double position;
    } cases[] = {{60.0, false, 1.0},  {60.0, true, 0.0},   {600.0, true, 1.0}, {150.0, false, 1.0},
                 {170.0, false, 2.0}, {1500.0, true, 1.0}, {1700.0, true, 2.0}};
    for (const auto& c : cases)
    {
        knob.setValue(0.0, juce::dontSendNotification);
        press(c.shift);
        moveOn(c.pixels, c.shift);
        release();
        EXPECT_EQ(knob.getValue(), c.position) << c.pixels << " pixels" << (c.shift ? " with Shift" : "");
    }
}

TEST_F(ShiftDrag, DefaultsAndTheRightButtonCallbacksStillWork)
{
    knob.setDoubleClickReturnValue(true, 0.25);
    int rightDowns = 0;
    int rightUps = 0;
    knob.onRightMouseDown = [&] { ++rightDowns; };
    knob.onRightMouseUp = [&] { ++rightUps; };

    // A right-button drag with Shift turns finely between the two callbacks.
    knob.setValue(0.5, juce::dontSendNotification);
    holdShift(true);
    mouse->wait(1000);
    mouse->press(along(0.0), PeerMouse::right);
    mouse->drag(along(50.0), PeerMouse::right);
    mouse->release(along(50.0));
    holdShift(false);
    EXPECT_NEAR(knob.getValue(), 0.5 + 5.0 / 250.0, 1e-6);
    EXPECT_EQ(rightDowns, 1);
    EXPECT_EQ(rightUps, 1);

    // Option-click and double-click return the knob to its default.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    mouse->wait(1000);
    mouse->click(along(0.0));
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);

    knob.setValue(0.9, juce::dontSendNotification);
    mouse->wait(1000);
    mouse->click(along(0.0));
    mouse->click(along(0.0));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);
}
} // namespace
