#include "PanelTestSupport.h"

#include <cmath>

namespace
{
// The angles at which the artwork draws the knobs: 128 frames turning evenly from -150 to +150
// degrees, and the selectors' three positions at -60, 0 and +60 (degrees clockwise from up).
constexpr double knobSweepStart = -150.0;
constexpr double knobSweep = 300.0;
constexpr double selectorAngles[] = {-60.0, 0.0, 60.0};

// A circular drag as the mouse makes one: pressed at the pointer, then moved around the knob's
// centre in small steps, every event after the press flagged as part of a drag.
class CircularDrag : public Panel
{
protected:
    void SetUp() override { editor->menu.createResultHandler()(QVA::Menu::circular); }

    static juce::Point<float> at(QVA::Knob& knob, double degrees)
    {
        // Far enough out that a pixel of rounding is a small fraction of a degree.
        constexpr float radius = 200.0f;
        const auto centre = knob.getLocalBounds().toFloat().getCentre();
        const auto radians = static_cast<float>(juce::degreesToRadians(degrees));
        return centre + juce::Point<float>(radius * std::sin(radians), -radius * std::cos(radians));
    }

    static juce::MouseEvent event(QVA::Knob& knob, juce::Point<float> where, juce::Point<float> pressedAt,
                                  bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(
            juce::Desktop::getInstance().getMainMouseSource(), where, PeerMouse::left,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &knob, &knob, now, pressedAt, now, 1, dragged);
    }

    // Presses at `fromDegrees`, drags through each angle of `path` in steps of at most 2 degrees
    // and calls `check` with the parameter's raw value at each angle of the path.
    void drag(QVA::Knob& knob, double fromDegrees, std::initializer_list<double> path,
              const std::function<void(double degrees)>& check)
    {
        const auto pressedAt = at(knob, fromDegrees);
        knob.mouseDown(event(knob, pressedAt, pressedAt, false));
        auto current = fromDegrees;
        for (const auto target : path)
        {
            const auto steps = std::max(1, static_cast<int>(std::ceil(std::abs(target - current) / 2.0)));
            for (int i = 1; i <= steps; ++i)
                knob.mouseDrag(
                    event(knob, at(knob, current + (target - current) * i / steps), pressedAt, true));
            current = target;
            check(target);
        }
        knob.mouseUp(event(knob, at(knob, current), pressedAt, true));
    }
};

TEST_F(CircularDrag, EveryKnobTakesTheValueItsPictureDrawsUnderTheMouse)
{
    for (const auto* id : {"Gain", "Peak Rec", "Emphasis", "Makeup", "Mix"})
    {
        SCOPED_TRACE(id);
        auto& k = knob(id);
        ASSERT_EQ(k.getSliderStyle(), juce::Slider::Rotary);
        auto& p = parameter(id);
        const auto drawnAngleOfValue = [&p] { return knobSweepStart + knobSweep * p.getValue(); };
        const auto drawnAngleOfFrame = [&k]
        { return knobSweepStart + knobSweep * k.getFrameIndex() / 127.0; };

        drag(k, drawnAngleOfValue(),
             {-150.0, -120.0, -75.0, -30.0, 0.0, 45.0, 100.0, 130.0, 150.0, 60.0, -140.0},
             [&](double degrees)
             {
                 EXPECT_NEAR(drawnAngleOfValue(), degrees, 0.5) << "mouse at " << degrees;
                 // The frame on screen is the drawn one nearest below the value: within one step.
                 EXPECT_LE(degrees - drawnAngleOfFrame(), knobSweep / 127.0 + 0.5) << "mouse at " << degrees;
                 EXPECT_GE(degrees - drawnAngleOfFrame(), -0.5) << "mouse at " << degrees;
             });
    }
}

TEST_F(CircularDrag, ASelectorTakesThePositionDrawnNearestTheMouse)
{
    for (const auto* id : {"Cell Select", "VULevel"})
    {
        SCOPED_TRACE(id);
        auto& k = knob(id);
        const struct
        {
            double degrees;
            float position;
        } path[] = {{-60.0, 0.0f}, {-35.0, 0.0f}, {-25.0, 1.0f}, {0.0, 1.0f},   {25.0, 1.0f},  {35.0, 2.0f},
                    {60.0, 2.0f},  {110.0, 2.0f}, {0.0, 1.0f},   {-60.0, 0.0f}, {-120.0, 0.0f}};
        size_t next = 0;
        drag(k, selectorAngles[static_cast<size_t>(raw(id))],
             {path[0].degrees, path[1].degrees, path[2].degrees, path[3].degrees, path[4].degrees,
              path[5].degrees, path[6].degrees, path[7].degrees, path[8].degrees, path[9].degrees,
              path[10].degrees},
             [&](double degrees)
             {
                 EXPECT_EQ(raw(id), path[next].position) << "mouse at " << degrees;
                 EXPECT_EQ(k.getFrameIndex(), static_cast<int>(path[next].position))
                     << "mouse at " << degrees;
                 ++next;
             });
        EXPECT_EQ(next, std::size(path));
    }
}

TEST_F(CircularDrag, AStraightDragAtAPrintedPositionSelectsIt)
{
    // The user aims at "A", "B" or "C" (or "INPUT", "GR", "OUTPUT") from the other end of the arc.
    const struct
    {
        const char* id;
        double fromDegrees;
        double toDegrees;
        float position;
    } cases[] = {
        {"Cell Select", 0.0, -60.0, 0.0f}, {"Cell Select", -60.0, 60.0, 2.0f},
        {"Cell Select", 60.0, 0.0, 1.0f},  {"VULevel", 60.0, -60.0, 0.0f},
        {"VULevel", -60.0, 0.0, 1.0f},     {"VULevel", 0.0, 60.0, 2.0f},
    };
    for (const auto& c : cases)
    {
        auto& k = knob(c.id);
        drag(k, c.fromDegrees, {c.toDegrees}, [](double) {});
        EXPECT_EQ(raw(c.id), c.position)
            << c.id << " dragged from " << c.fromDegrees << " to " << c.toDegrees;
    }
}
} // namespace
