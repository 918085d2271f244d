/*
 * Checks that holding Shift makes a knob drag ten times finer in every knob mode and sensitivity
 * the menu offers, while the three-position selectors still step to their positions. Shift is
 * simulated by writing the global modifier state before the mouse events go through the window's
 * peer. The drag helper sets the parameter, refreshes the bindings so the knob sits at that value,
 * then presses and drags in eight moves. It returns the change in normalised value.
 */
#include "PanelTestSupport.h"

#include <cmath>

namespace
{
// Shift-drags on the panel's knobs in each knob mode and sensitivity the menu offers, through the
// window's peer. Shift reaches the events through the modifier state the system keeps.
class FineDrag : public PanelInWindow
{
protected:
    // The modifier state is global, so it is cleared even when a test stops early; otherwise a
    // held Shift would carry into the following tests.
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        PanelInWindow::TearDown();
    }

    static void holdShift(bool held)
    {
        juce::ModifierKeys::currentModifiers =
            held ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
    }

    // Pixels up in the linear mode; degrees clockwise from the value's own angle in the circular one,
    // on a circle inside the knob.
    juce::Point<float> along(const juce::String& id, double amount, bool circular, double startDegrees)
    {
        const auto centre = knob(id).getBounds().getCentre().toFloat();
        if (!circular)
            return centre - juce::Point<float>(0.0f, static_cast<float>(amount));
        // In circular mode the path is an arc of radius 25 pixels around the knob's centre,
        // starting at the angle where the value is drawn.
        const auto radians = juce::degreesToRadians(startDegrees + amount);
        return centre + juce::Point<double>(25.0 * std::sin(radians), -25.0 * std::cos(radians)).toFloat();
    }

    // The change of the parameter's normalised value after a drag from `start`.
    float drag(const juce::String& id, float start, double amount, bool circular, bool shift)
    {
        parameter(id).setValueNotifyingHost(start);
        editor->refreshBindings();
        // The value 0.5 that every drag starts from is drawn at -150 + 300 × 0.5 = 0 degrees,
        // straight up, which leaves room to move in both directions.
        const auto startDegrees = -150.0 + 300.0 * start;
        // The wait keeps this press from pairing with the previous drag's press as a double-click,
        // which would reset the knob to its default.
        mouse->wait(1000);
        holdShift(shift);
        mouse->move(along(id, 0.0, circular, startDegrees));
        mouse->press(along(id, 0.0, circular, startDegrees), PeerMouse::left);
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
            mouse->drag(along(id, amount * i / steps, circular, startDegrees), PeerMouse::left);
        mouse->release(along(id, amount, circular, startDegrees));
        holdShift(false);
        return parameter(id).getValue() - start;
    }
};

// In each row, amount divided by perFullRange is the expected plain change: 43/215 = 0.2 in linear
// normal mode, -37/370 = -0.1 in low, and -45/300 = -0.15 in circular mode. The tolerance is a
// tenth of a pixel or degree.
TEST_F(FineDrag, ShiftMovesEveryRotaryKnobATenthAsFarInEachModeAndSensitivity)
{
    const struct
    {
        QVA::Menu::MenuChoice mode;
        QVA::Menu::MenuChoice sensitivity;
        double amount;
        double perFullRange;
    } settings[] = {
        {QVA::Menu::linear, QVA::Menu::normal, 43.0, 215.0},
        {QVA::Menu::linear, QVA::Menu::medium, 58.0, 290.0},
        {QVA::Menu::linear, QVA::Menu::low, -37.0, 370.0},
        {QVA::Menu::circular, QVA::Menu::normal, 60.0, 300.0},
        {QVA::Menu::circular, QVA::Menu::low, -45.0, 300.0},
    };
    for (const auto& s : settings)
    {
        editor->menu.createResultHandler()(s.mode);
        editor->menu.createResultHandler()(s.sensitivity);
        const auto circular = s.mode == QVA::Menu::circular;
        for (const auto* id : {"Gain", "Makeup", "Peak Rec", "Mix", "Emphasis"})
        {
            SCOPED_TRACE(juce::String(id) + (circular ? " circular " : " linear ") + juce::String(s.amount));
            const auto plain = drag(id, 0.5f, s.amount, circular, false);
            const auto fine = drag(id, 0.5f, s.amount, circular, true);
            EXPECT_NEAR(plain, s.amount / s.perFullRange, 0.1 / s.perFullRange);
            EXPECT_NEAR(fine, plain / 10.0f, 0.1 / s.perFullRange);
        }
    }
}

// After Shift is released the knob continues from its current value, so the second 35.5 pixels add
// the plain -8.3 dB to the fine -0.8 dB, giving -9.1 dB.
TEST_F(FineDrag, TheReadoutFollowsAFineDragOnMakeup)
{
    // 35.5 pixels down from 0 dB reach -8.3 dB; with Shift the same move leaves a tenth of it.
    const auto centre = knob("Makeup").getBounds().getCentre().toFloat();
    mouse->move(centre);
    holdShift(true);
    mouse->press(centre, PeerMouse::left);
    mouse->drag(centre + juce::Point<float>(0.0f, 35.5f), PeerMouse::left);
    EXPECT_EQ(editor->valueReadout.getText(),
              "Makeup " + juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")) + "0.8 dB");
    holdShift(false);
    mouse->drag(centre + juce::Point<float>(0.0f, 71.0f), PeerMouse::left);
    EXPECT_EQ(editor->valueReadout.getText(),
              "Makeup " + juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")) + "9.1 dB")
        << "letting go of Shift continues from where the knob is";
    mouse->release(centre + juce::Point<float>(0.0f, 71.0f));
}

// Shift makes a selector need about ten times the travel: 70 pixels move it one position without
// Shift but leave it in place with Shift, while 700 pixels with Shift reach the next position.
TEST_F(FineDrag, SelectorsStillStepWithShift)
{
    const struct
    {
        QVA::Menu::MenuChoice mode;
        double amount;
        bool shift;
        float position;
    } cases[] = {
        {QVA::Menu::linear, 70.0, false, 1.0f},  {QVA::Menu::linear, 70.0, true, 0.0f},
        {QVA::Menu::linear, 700.0, true, 1.0f},  {QVA::Menu::circular, 60.0, false, 1.0f},
        {QVA::Menu::circular, 60.0, true, 0.0f}, {QVA::Menu::circular, 340.0, true, 1.0f},
    };
    for (const auto& c : cases)
    {
        editor->menu.createResultHandler()(c.mode);
        editor->menu.createResultHandler()(QVA::Menu::normal);
        const auto circular = c.mode == QVA::Menu::circular;
        // Each case starts from position 0, drawn at -60 degrees, so the expected position depends
        // only on how far the drag goes.
        setRaw("Cell Select", 0.0f);
        // The selector's positions are drawn at -60, 0 and +60 degrees.
        const auto start = along("Cell Select", 0.0, circular, -60.0);
        mouse->wait(1000);
        holdShift(c.shift);
        mouse->move(start);
        mouse->press(start, PeerMouse::left);
        constexpr int steps = 20;
        for (int i = 1; i <= steps; ++i)
            mouse->drag(along("Cell Select", c.amount * i / steps, circular, -60.0), PeerMouse::left);
        mouse->release(along("Cell Select", c.amount, circular, -60.0));
        holdShift(false);
        EXPECT_EQ(raw("Cell Select"), c.position)
            << (circular ? "circular " : "linear ") << c.amount << (c.shift ? " with Shift" : "");
        EXPECT_EQ(knob("Cell Select").getFrameIndex(), static_cast<int>(c.position));
    }
}
} // namespace
