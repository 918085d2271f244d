/*
 * Shows a floating plate with the name and value of whichever watched knob the mouse is over,
 * pressing or turning with the wheel, then fades it out once the mouse has left. One KnobMouse
 * listener, shared by every watched knob, forwards that knob's mouse events to private handlers
 * that track which knob is hovered and which is dragged. showFor fills in the text, places the
 * plate beside the knob and shows it fully opaque. letGoUnlessHeld starts a timer once nothing is
 * held, and the timer lowers the alpha until the plate hides. The slider listener keeps the text
 * current while the plate shows, and placement only happens once the readout sits in a parent.
 */
#include "ValueReadout.h"

#include "MenuLookAndFeel.h"
#include "Resources.h"

namespace QVA
{
namespace
{
constexpr float fontHeight = 15.0f;
constexpr int plateHeight = 22;
constexpr int horizontalPadding = 9;
constexpr int gapToKnob = 3;
constexpr int fadeFrameMilliseconds = 30;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

// Hears a watched knob's mouse after the knob itself has acted on it, so the value is current.
class ValueReadout::KnobMouse : public juce::MouseListener
{
public:
    explicit KnobMouse(ValueReadout& owner) : readout(owner) {}

    void mouseEnter(const juce::MouseEvent& e) override { with(e, &ValueReadout::entered); }
    void mouseExit(const juce::MouseEvent& e) override { with(e, &ValueReadout::exited); }
    void mouseDown(const juce::MouseEvent& e) override { with(e, &ValueReadout::pressed); }
    void mouseUp(const juce::MouseEvent& e) override { with(e, &ValueReadout::released); }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails&) override
    {
        with(e, &ValueReadout::wheeled);
    }

private:
    void with(const juce::MouseEvent& e, void (ValueReadout::*handle)(juce::Slider&))
    {
        // The listener is added without nested children, so the event component is normally the
        // knob itself; any component that is not a Slider is ignored.
        if (auto* knob = dynamic_cast<juce::Slider*>(e.eventComponent))
            (readout.*handle)(*knob);
    }

    ValueReadout& readout;
};

ValueReadout::ValueReadout()
    : juce::Component("ValueReadout"), knobMouse(std::make_unique<KnobMouse>(*this)),
      typeface(loadPanelTypeface())
{
    setInterceptsMouseClicks(false, false);
    // Screen readers hear the controls themselves; the plate only repeats them for the eye.
    setAccessible(false);
    setVisible(false);
}

ValueReadout::~ValueReadout()
{
    // A SafePointer reads null once its knob has been deleted, and such entries are skipped.
    for (auto& knob : watched)
        if (knob != nullptr)
        {
            knob->removeMouseListener(knobMouse.get());
            knob->removeListener(this);
        }
}

void ValueReadout::watch(juce::Slider& knob)
{
    // Passing false means mouse events from the knob's child components are not forwarded.
    knob.addMouseListener(knobMouse.get(), false);
    knob.addListener(this);
    watched.emplace_back(&knob);
}

juce::String ValueReadout::textFor(juce::Slider& knob)
{
    auto value = knob.getTextFromValue(knob.getValue());
    // Only a leading sign is replaced; hyphens further into the text stay as they are.
    if (value.startsWithChar('-'))
        value = juce::String(juce::CharPointer_UTF8("\xe2\x88\x92")) + value.substring(1);
    // A choice that already says what it is ("Cell B" of "Cell Select") is not named twice.
    const auto name = knob.getTitle();
    const auto firstWord = name.upToFirstOccurrenceOf(" ", false, false);
    // E.g. title "Cell Select" with value "Cell B": the first word is "Cell" and "Cell B" starts
    // with "Cell ", so "Cell B" is returned alone; title "Makeup" with "-8.3 dB" gets the title, a
    // space, then the value. An empty title gives the value alone.
    if (name.isEmpty() || (firstWord.isNotEmpty() && value.startsWith(firstWord + " ")))
        return value;
    return name + " " + value;
}

float ValueReadout::opacityAfter(double millisecondsSinceRelease)
{
    // E.g. 1150 ms after release: fading is 150, so 1 - 150/300 = 0.5; anything under 1000 ms
    // clamps to 1, and 1300 ms or more clamps to 0.
    const auto fading = millisecondsSinceRelease - lingerMilliseconds;
    return static_cast<float>(juce::jlimit(0.0, 1.0, 1.0 - fading / fadeMilliseconds));
}

void ValueReadout::entered(juce::Slider& knob)
{
    hovered = &knob;
    showFor(knob);
}

void ValueReadout::exited(juce::Slider& knob)
{
    // Only the hovered knob is cleared, so a late exit from a knob left earlier cannot unset a
    // newer one.
    if (hovered == &knob)
        hovered = nullptr;
    letGoUnlessHeld();
}

void ValueReadout::pressed(juce::Slider& knob)
{
    dragged = &knob;
    showFor(knob);
}

void ValueReadout::released(juce::Slider& knob)
{
    if (dragged == &knob)
        dragged = nullptr;
    // Shown again on release so that the plate carries the value the drag ended on before the fade
    // starts.
    showFor(knob);
    letGoUnlessHeld();
}

void ValueReadout::wheeled(juce::Slider& knob)
{
    showFor(knob);
    letGoUnlessHeld();
}

void ValueReadout::showFor(juce::Slider& knob)
{
    // Stopping the timer cancels any fade in progress; the alpha goes back to 1 below.
    stopTimer();
    shown = &knob;
    text = textFor(knob);
    placeNear(knob);
    setAlpha(1.0f);
    setVisible(true);
    repaint();
}

void ValueReadout::letGoUnlessHeld()
{
    // A hovered or dragged knob keeps the plate up, and with nothing visible there is nothing to
    // fade.
    if (hovered != nullptr || dragged != nullptr || !isVisible())
        return;
    // The fade clock restarts on every call, so repeated wheel steps keep extending the linger.
    releasedAt = now();
    startTimer(fadeFrameMilliseconds);
}

void ValueReadout::placeNear(juce::Slider& knob)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const auto knobArea = parent->getLocalArea(&knob, knob.getLocalBounds());
    // An unset (empty) panel area falls back to the whole parent.
    const auto area = panelArea.isEmpty() ? parent->getLocalBounds() : panelArea;
    // The width is the text width plus padding on both sides: a 60-pixel string gives a 78-pixel
    // plate.
    const auto width = static_cast<int>(std::ceil(font().getStringWidthFloat(text))) + 2 * horizontalPadding;

    // Centred below the knob, or above it where the panel ends, and never past the panel's sides.
    auto bounds = juce::Rectangle<int>(width, plateHeight)
                      .withCentre({knobArea.getCentreX(), 0})
                      .withY(knobArea.getBottom() + gapToKnob);
    // E.g. a knob whose bottom is at 400, in an area ending at 410, would put the plate at
    // 403..425, so the plate moves above the knob with its top 25 pixels over the knob's top.
    if (bounds.getBottom() > area.getBottom())
        bounds.setY(knobArea.getY() - gapToKnob - plateHeight);
    setBounds(bounds.constrainedWithin(area));
}

void ValueReadout::sliderValueChanged(juce::Slider* knob)
{
    // Changes on other knobs, or while the plate is hidden, do not bring the plate up.
    if (knob == shown.getComponent() && isVisible())
    {
        const auto newText = textFor(*knob);
        // Relayout happens only when the text differs, so a value change that formats to the same
        // text costs nothing.
        if (newText != text)
        {
            text = newText;
            placeNear(*knob);
            repaint();
        }
    }
}

void ValueReadout::timerCallback()
{
    const auto opacity = opacityAfter(now() - releasedAt);
    if (opacity <= 0.0f)
    {
        stopTimer();
        setVisible(false);
        // Forgetting the knob stops sliderValueChanged from updating a hidden plate.
        shown = nullptr;
        return;
    }
    setAlpha(opacity);
}

juce::Font ValueReadout::font() const
{
    // Falls back to the default font when the panel typeface did not load.
    return typeface != nullptr ? juce::Font(typeface).withHeight(fontHeight) : juce::Font(fontHeight);
}

void ValueReadout::paint(juce::Graphics& g)
{
    // The black anodised plate of the menu's highlighted item, edged in the panel's aluminium.
    const auto plate = getLocalBounds().toFloat().reduced(0.5f);
    // The half-pixel inset keeps the 1-pixel outline inside the component's bounds.
    g.setColour(MenuLookAndFeel::plate.withAlpha(0.92f));
    g.fillRoundedRectangle(plate, 4.0f);
    g.setColour(MenuLookAndFeel::aluminium.withAlpha(0.7f));
    g.drawRoundedRectangle(plate, 4.0f, 1.0f);
    g.setColour(MenuLookAndFeel::plateText);
    g.setFont(font());
    // The text is inset by the same padding that placeNear added to the width.
    g.drawText(text, getLocalBounds().reduced(horizontalPadding, 0), juce::Justification::centred, false);
}
} // namespace QVA
