/*
 * Checks the floating value readout shown for a knob: its text for each knob's value, and how it
 * follows drags, the wheel and host changes. It also checks how long the readout lingers and
 * fades, where it sits and that it is actually drawn. The Readout fixture sends real mouse events
 * through the window's peer and pumps the message loop so timers and repaints run. leaveAndForget
 * parks the mouse on bare panel and waits until any readout has gone, so each case can start with
 * nothing showing.
 */
#include "PanelTestSupport.h"

#include "qva_gui/MenuLookAndFeel.h"
#include "qva_gui/Resources.h"

namespace
{
const juce::String minus = juce::CharPointer_UTF8("\xe2\x88\x92");

// The panel in a window, driven by the system's mouse through the window's peer.
class Readout : public PanelInWindow
{
protected:
    QVA::ValueReadout& readout() { return editor->valueReadout; }
    juce::Point<float> centreOf(const juce::String& id) { return knob(id).getBounds().getCentre().toFloat(); }

    // Leaves whatever the mouse was on, over the bare panel, and lets the readout fade out.
    void leaveAndForget()
    {
        mouse->wait(1000);
        // 640, 20 is bare panel, clear of every knob.
        mouse->move({640.0f, 20.0f});
        // The readout is gone after linger plus fade; the extra 300 ms is slack for the timers.
        pumpMessages(
            static_cast<int>(QVA::ValueReadout::lingerMilliseconds + QVA::ValueReadout::fadeMilliseconds) +
            300);
    }

    void hover(const juce::String& id)
    {
        // Starting 30 pixels off the knob makes the second move an entry onto it.
        mouse->move(centreOf(id) + juce::Point<float>(30.0f, 30.0f));
        mouse->move(centreOf(id));
    }

    void wheel(const juce::String& id, float deltaY)
    {
        // Each wheel event is stamped 100 ms after the previous one, so two events never share a
        // time.
        wheelTime += 100;
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        window->peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, centreOf(id),
                                        wheelTime, details);
    }

    void expectShowing(const juce::String& id, const juce::String& text)
    {
        EXPECT_TRUE(readout().isVisible());
        EXPECT_EQ(readout().getAlpha(), 1.0f);
        EXPECT_EQ(readout().getKnob(), &knob(id));
        EXPECT_EQ(readout().getText(), text);
    }

    juce::Image snapshot()
    {
        // Converting to RGB drops alpha, so pixels can be compared with opaque colours.
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f)
            .convertedToFormat(juce::Image::RGB);
    }

    juce::int64 wheelTime = juce::Time::currentTimeMillis();
};

TEST_F(Readout, HoveringAKnobNamesItsParameterWithTheValueAndUnit)
{
    const struct
    {
        const char* id;
        float raw;
        juce::String text;
    } cases[] = {
        {"Makeup", 0.333967f, "Makeup " + minus + "8.3 dB"},
        {"Makeup", 0.5f, "Makeup 0.0 dB"},
        {"Makeup", 1.0f, "Makeup 30.0 dB"},
        {"Makeup", 0.0f, "Makeup " + minus + "50.0 dB"},
        {"Peak Rec", 0.557951f, "Peak Rec 55.80"},
        {"Gain", 0.25f, "Gain 25.00"},
        {"Mix", 1.0f, "Mix 100.0"},
        {"Emphasis", 0.8f, "Emphasis 0.80"},
        {"Cell Select", 1.0f, "Cell B"},
        {"Cell Select", 2.0f, "Cell C"},
        {"VULevel", 0.0f, "VULevel Input"},
        {"VULevel", 1.0f, "VULevel GainRed"},
    };
    // Each case sets the value with setRaw before hovering. The cases cover dB values with one
    // decimal, plain values with two decimals below 100 and one at 100, and choices shown by name.
    for (const auto& c : cases)
    {
        setRaw(c.id, c.raw);
        mouse->wait(1000);
        hover(c.id);
        expectShowing(c.id, c.text);
    }
}

TEST_F(Readout, FollowsADragAndTheWheelAndMovesWithTheHost)
{
    // Linear mode, normal sensitivity: 215 pixels for the whole range.
    const auto makeup = centreOf("Makeup");
    mouse->move(makeup);
    mouse->press(makeup, PeerMouse::left);
    mouse->drag(makeup + juce::Point<float>(0.0f, 20.0f), PeerMouse::left);
    mouse->drag(makeup + juce::Point<float>(0.0f, 35.5f), PeerMouse::left);
    // 35.5 pixels down at 215 pixels per range lowers Makeup by about 0.165, to the value the
    // hover test shows as minus 8.3 dB for raw 0.333967.
    expectShowing("Makeup", "Makeup " + minus + "8.3 dB");
    // Dragged off the knob the readout stays, and shows the knob's own value.
    mouse->drag(makeup + juce::Point<float>(0.0f, 90.0f), PeerMouse::left);
    // 90 pixels down is about 0.42 of the range, well below the knob's bottom edge at 108.
    expectShowing("Makeup", "Makeup " + minus + "41.9 dB");
    mouse->release(makeup + juce::Point<float>(0.0f, 90.0f));
    EXPECT_TRUE(readout().isVisible()) << "it lingers after the drag";

    leaveAndForget();
    setRaw("Mix", 0.5f);
    mouse->move(centreOf("Mix"));
    // A notch of the wheel moves the knob by 0.15 of its range per unit of delta.
    wheel("Mix", 0.1f / 0.15f);
    // A delta of 0.1 / 0.15 moves the value by 0.1, from 0.5 to 0.6; the next call moves it by
    // -0.2, to 0.4.
    expectShowing("Mix", "Mix 60.00");
    wheel("Mix", -0.2f / 0.15f);
    expectShowing("Mix", "Mix 40.00");

    setRaw("Mix", 0.398224f);
    // setRaw changes the text of a readout already showing, with no mouse event needed.
    EXPECT_EQ(readout().getText(), "Mix 39.82") << "a host's move while the readout shows";

    // The right-button link moves Makeup too, but the readout names the knob under the hand.
    leaveAndForget();
    const auto gain = centreOf("Gain");
    mouse->move(gain);
    mouse->press(gain, PeerMouse::right);
    mouse->drag(gain - juce::Point<float>(0.0f, 21.5f), PeerMouse::right);
    // 21.5 pixels up is 0.1 of the range, taking Gain from 0.25 to 0.35.
    expectShowing("Gain", "Gain 35.00");
    mouse->release(gain - juce::Point<float>(0.0f, 21.5f));
}

TEST_F(Readout, LingersThenFadesAfterTheMouseLeaves)
{
    hover("Peak Rec");
    // After 1.5 s of hovering, the readout still shows, held while the knob stays under the mouse.
    pumpMessages(1500);
    expectShowing("Peak Rec", "Peak Rec 0.00");
    EXPECT_TRUE(readout().isVisible()) << "it stays as long as the knob is hovered";

    mouse->move({640.0f, 20.0f});
    pumpMessages(400);
    EXPECT_TRUE(readout().isVisible());
    EXPECT_EQ(readout().getAlpha(), 1.0f) << "whole for a while after the mouse left";
    // Together these checks need a linger longer than 400 ms and a linger plus fade that ends
    // within 1600 ms.
    pumpMessages(1200);
    EXPECT_FALSE(readout().isVisible()) << "gone once it faded";

    // Leaving one knob for another shows the other at once.
    hover("Gain");
    hover("Mix");
    expectShowing("Mix", "Mix 100.0");
}

TEST_F(Readout, SitsNearItsKnobInsideThePanelAndLetsClicksThrough)
{
    const juce::Rectangle<int> panel{0, 0, 1280, 295};
    for (auto* k : editor->knobs)
    {
        SCOPED_TRACE(k->getComponentID());
        mouse->wait(1000);
        hover(k->getComponentID());
        const auto plate = readout().getBounds();
        ASSERT_TRUE(readout().isVisible());
        EXPECT_TRUE(panel.contains(plate)) << plate.toString();
        // The plate sits under the knob: it does not overlap the knob, is centred on it within a
        // pixel, and its top is at most 6 pixels below the knob.
        EXPECT_FALSE(plate.intersects(k->getBounds())) << "it does not hide its own knob";
        EXPECT_LE(std::abs(plate.getCentreX() - k->getBounds().getCentreX()), 1);
        EXPECT_LE(plate.getY() - k->getBottom(), 6) << "just below the knob";
        // It is wide enough for its text in the panel typeface at 15 pixels.
        EXPECT_GE(plate.getWidth(),
                  juce::Font(QVA::loadPanelTypeface()).withHeight(15.0f).getStringWidth(readout().getText()));

        const auto inside = plate.getCentre();
        EXPECT_NE(editor->getComponentAt(inside), &readout()) << "clicks go to what lies beneath";
    }
}

// The readout's picture: the black plate with the lettering in the panel's colours, next to the
// knob, showing the text. The pictures are kept when OSTREL_EDITOR_SCREENSHOTS names a folder.
TEST_F(Readout, IsDrawnOnThePanelDuringADragAndOnHover)
{
    const auto plateColour = QVA::MenuLookAndFeel::plate;
    const auto letterColour = QVA::MenuLookAndFeel::plateText;
    // Counts plate-coloured and letter-coloured pixels inside the plate, inset by 3 pixels on
    // every side.
    const auto darkAndLettered = [&](const juce::Image& shot, juce::Rectangle<int> plate)
    {
        int dark = 0;
        int lettering = 0;
        for (int y = plate.getY() + 3; y < plate.getBottom() - 3; ++y)
            for (int x = plate.getX() + 3; x < plate.getRight() - 3; ++x)
            {
                const auto p = shot.getPixelAt(x, y);
                if (sameColour(p, plateColour.withAlpha(1.0f), 20))
                    ++dark;
                else if (sameColour(p, letterColour.withAlpha(1.0f), 30))
                    ++lettering;
            }
        return std::make_pair(dark, lettering);
    };
    const auto checkPicture = [&](const juce::Image& shot, const char* what)
    {
        const auto plate = readout().getBounds();
        const auto [dark, lettering] = darkAndLettered(shot, plate);
        // For a 100 by 24 plate, the inset area is 94 × 18 = 1692, so more than 846 pixels must be
        // dark and the lettering must cover 16 to 563 pixels.
        const auto area = (plate.getWidth() - 6) * (plate.getHeight() - 6);
        EXPECT_GT(dark, area / 2) << what << ": the plate is dark";
        EXPECT_GT(lettering, 15) << what << ": lettering is drawn on it";
        EXPECT_LT(lettering, area / 3) << what;
    };

    const auto makeup = centreOf("Makeup");
    mouse->move(makeup);
    mouse->press(makeup, PeerMouse::left);
    mouse->drag(makeup + juce::Point<float>(0.0f, 35.5f), PeerMouse::left);
    ASSERT_EQ(readout().getText(), "Makeup " + minus + "8.3 dB");
    const auto dragging = snapshot();
    saveScreenshotIfAsked(dragging, "readout-makeup-drag");
    checkPicture(dragging, "Makeup");
    mouse->release(makeup + juce::Point<float>(0.0f, 35.5f));

    // Saved before the fade, so the same spot can be checked once the readout is gone.
    const auto makeupPlate = readout().getBounds();
    leaveAndForget();
    const auto [darkAfter, letteringAfter] = darkAndLettered(snapshot(), makeupPlate);
    // Fewer than a tenth of the plate's pixels may still match its colours once the panel shows
    // through.
    EXPECT_LT(darkAfter + letteringAfter, makeupPlate.getWidth() * makeupPlate.getHeight() / 10)
        << "once faded the panel shows again";
    setRaw("Cell Select", 1.0f);
    // leaveAndForget left the mouse on bare panel, so this single move enters the knob.
    mouse->move(centreOf("Cell Select"));
    ASSERT_EQ(readout().getText(), "Cell B");
    const auto hovering = snapshot();
    saveScreenshotIfAsked(hovering, "readout-cell-b-hover");
    checkPicture(hovering, "Cell Select");
}
} // namespace
