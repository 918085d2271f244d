/*
 * Renders the open panel to an image and checks it pixel by pixel against pictures composed here
 * from the same resources. expectedArea builds what a region should look like by scaling the panel
 * picture to 1280 x 295 and drawing one filmstrip frame over it; meanDifference and
 * differingPixels then compare that with the same region of the snapshot. Each control must show
 * the frame it reports and clearly not a distant frame. The background must match the power-on or
 * power-off picture, judged only where the two pictures differ outside the controls. Every test
 * asserts a display is present before opening a TestWindow.
 */
#include "PanelTestSupport.h"

#include "qva_gui/Resources.h"

namespace
{
// The panel picture is always scaled to this logical size. The full snapshot is 324 rows high, so
// rows from 295 down belong to the bar that is checked for black at y 310 and 320.
constexpr int panelWidth = 1280;
constexpr int panelHeight = 295;

// Average difference per channel (0 to 255) between two images of the same size.
double meanDifference(const juce::Image& a, const juce::Image& b)
{
    // Sums absolute channel differences over all pixels of a, reading b at the same coordinates,
    // so b must be at least as large as a.
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                   std::abs(p.getBlue() - q.getBlue());
        }
    // Dividing by three channels times the pixel count gives a per-channel mean; e.g. a 10 x 10
    // region where every red differs by 30 gives 3000 / 300 = 10.
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

// Pixels of two same-size images that differ clearly (by more than 40 in some channel).
int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y);
            const auto q = b.getPixelAt(x, y);
            // Takes the largest of the three channel differences, so a pixel counts when any one
            // channel is off by more than 40; red off by 41 with green and blue equal counts.
            if (std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                          std::abs(p.getBlue() - q.getBlue())}) > 40)
                ++count;
        }
    return count;
}

// What an area of the panel should look like: the panel picture drawn into the 1280 x 295 panel,
// with one frame of a filmstrip drawn over it (when given).
juce::Image expectedArea(const juce::Image& panel, juce::Rectangle<int> area, const juce::Image& strip = {},
                         int numFrames = 1, int frame = 0)
{
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g(image);
    // Black is what remains wherever no panel picture is given, as for the banner and settings
    // buttons.
    g.fillAll(juce::Colours::black);
    // Draws the whole panel at 1280 x 295, shifted by minus the area's origin, so only the part
    // under the area lands in the image; e.g. area origin (100, 50) puts panel point (100, 50) at
    // (0, 0).
    if (panel.isValid())
        g.drawImage(panel, -area.getX(), -area.getY(), panelWidth, panelHeight, 0, 0, panel.getWidth(),
                    panel.getHeight());
    if (strip.isValid())
    {
        // Frames are stacked vertically and the height uses integer division; a 256-row strip with
        // 128 frames gives 2-row frames, so frame 5 starts at row 10. The chosen frame is
        // stretched over the whole area.
        const auto frameHeight = strip.getHeight() / numFrames;
        g.drawImage(strip, 0, 0, area.getWidth(), area.getHeight(), 0, frame * frameHeight, strip.getWidth(),
                    frameHeight);
    }
    return image;
}

// A filmstrip picture resource name and how many equal-height frames it stacks.
struct Filmstrip
{
    const char* picture;
    int numFrames;
};

// Adds snapshot-based checks to the Panel fixture; each check reads the editor's children and
// compares regions of one snapshot.
class Rendering : public Panel
{
protected:
    juce::Image snapshot()
    {
        // Snapshot at scale 1 with children included, converted to RGB so its pixels compare
        // directly with the RGB images expectedArea builds.
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f)
            .convertedToFormat(juce::Image::RGB);
    }

    // The control's area shows the frame it claims and clearly not another one.
    void expectFrameShown(const juce::Image& shot, juce::Component& control, const Filmstrip& strip,
                          int frame, const juce::Image& panel)
    {
        // Loads the strip at the editor's own picture resolution, so the expected image is built
        // from the pixels the control draws.
        const auto picture = QVA::PictureStore::productPicture(strip.picture, editor->getPictureResolution());
        ASSERT_TRUE(picture.isValid()) << strip.picture;
        const auto area = control.getBounds();
        const auto shown = shot.getClippedImage(area);
        const auto expected = expectedArea(panel, area, picture, strip.numFrames, frame);
        // Picks a frame about half the strip away so it should look clearly different: 2 frames
        // compares 0 with 1; 3 frames steps 3/2 + 1 = 2, so 0 against 2 and 1 against 0; 128
        // frames steps 64, so 10 against 74.
        const auto otherFrame =
            (frame + strip.numFrames / 2 + (strip.numFrames == 3 ? 1 : 0)) % strip.numFrames;
        const auto other = expectedArea(panel, area, picture, strip.numFrames, otherFrame);
        // The shown frame may differ by under one step on average and in at most 5 clear pixels,
        // while the other frame must differ in at least 50 pixels, or the check could not tell
        // which frame is drawn.
        EXPECT_LT(meanDifference(shown, expected), 1.0) << strip.picture << " frame " << frame;
        EXPECT_LE(differingPixels(shown, expected), 5) << strip.picture << " frame " << frame;
        EXPECT_GE(differingPixels(shown, other), 50)
            << strip.picture << " frame " << frame << " against " << otherFrame
            << " (a test that cannot tell frames apart)";
    }

    // Where the two panel pictures differ clearly, away from the controls, the shot shows `shown`.
    void expectPanelPicture(const juce::Image& shot, const juce::Image& shown, const juce::Image& notShown)
    {
        const juce::Rectangle<int> panelArea{0, 0, 1280, 295};
        const auto wanted = expectedArea(shown, panelArea);
        const auto unwanted = expectedArea(notShown, panelArea);
        // Collects bounds of every visible child except the background and the about overlay and
        // button, since controls paint over the panel and those pixels would mislead the vote.
        juce::RectangleList<int> controls;
        for (auto* child : editor->getChildren())
            if (child != &editor->background && child != &editor->about && child != &editor->aboutButton &&
                child->isVisible())
                controls.add(child->getBounds());

        // telling counts pixels where the two candidate pictures differ by more than 6 in summed
        // channels; matching counts those where the snapshot is nearer the wanted picture.
        int telling = 0;
        int matching = 0;
        for (int y = 0; y < panelArea.getHeight(); ++y)
            for (int x = 0; x < panelArea.getWidth(); ++x)
            {
                if (controls.containsPoint({x, y}))
                    continue;
                const auto a = wanted.getPixelAt(x, y);
                const auto b = unwanted.getPixelAt(x, y);
                const auto distance = [](juce::Colour p, juce::Colour q)
                {
                    return std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                           std::abs(p.getBlue() - q.getBlue());
                };
                if (distance(a, b) <= 6)
                    continue;
                ++telling;
                const auto seen = shot.getPixelAt(x, y);
                if (distance(seen, a) < distance(seen, b))
                    ++matching;
            }
        // With, say, 1000 telling pixels, 1000 * 95 / 100 = 950, so at least 951 must match.
        ASSERT_GT(telling, 200) << "the two panel pictures hardly differ outside the controls";
        EXPECT_GT(matching, telling * 95 / 100) << matching << " of " << telling;
    }

    void expectPanelShows(const juce::Image& shot)
    {
        // Each control paired with its strip: two-frame toggles, three-position knobs, 128-frame
        // continuous knobs and the meter.
        const std::pair<Filmstrip, juce::Component*> controls[] = {
            {{"PowerLED_png", 2}, editor->toggles[0]},
            {{"SwitchPower_png", 2}, editor->toggles[1]},
            {{"SwitchCompressLimit_png", 2}, editor->toggles[2]},
            {{"SwitchExtSC_png", 2}, editor->toggles[3]},
            {{"KnobCellsel_png", 3}, editor->knobs[0]},
            {{"KnobVULevel_png", 3}, editor->knobs[1]},
            {{"KnobEmphasis_png", 128}, editor->knobs[2]},
            {{"KnobWetDry_png", 128}, editor->knobs[3]},
            {{"KnobMakeUp_png", 128}, editor->knobs[4]},
            {{"KnobGain_png", 128}, editor->knobs[5]},
            {{"KnobPeakReduction_png", 128}, editor->knobs[6]},
            {{"VUMeter_png", 128}, &vuMeter()},
        };
        const auto& panel = editor->background.getImage();
        for (const auto& [strip, control] : controls)
        {
            int frame = 0;
            // Reads the frame index the control reports; anything that is neither Knob nor Toggle
            // is taken as the meter, the only such entry in the list.
            if (auto* k = dynamic_cast<QVA::Knob*>(control))
                frame = k->getFrameIndex();
            else if (auto* t = dynamic_cast<QVA::Toggle*>(control))
                frame = t->getFrameIndex();
            else
                frame = vuMeter().getFrameIndex();
            expectFrameShown(shot, *control, strip, frame, panel);
        }

        // Bare panel between the controls, and the black bar.
        const juce::Rectangle<int> bare{470, 20, 80, 40};
        // A region between controls must match the bare panel picture, and points below row 295
        // must be pure black.
        EXPECT_LT(meanDifference(shot.getClippedImage(bare), expectedArea(panel, bare)), 1.0);
        EXPECT_EQ(shot.getPixelAt(600, 310), juce::Colours::black);
        EXPECT_EQ(shot.getPixelAt(1270, 320), juce::Colours::black);
    }
};

// Default panel: the snapshot includes the 29-row bar, every control matches its frame, the
// power-on picture shows, and the banner and settings buttons show frame 0 of their two-frame
// strips.
TEST_F(Rendering, TheOpenPanelShowsItsPictureAndEveryControlAtItsFrame)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    TestWindow window(*editor);
    pumpMessages();
    const auto shot = snapshot();
    saveScreenshotIfAsked(shot, "panel-default");
    EXPECT_EQ(shot.getBounds(), juce::Rectangle<int>(0, 0, 1280, 324));
    expectPanelShows(shot);

    expectPanelPicture(shot, editor->panelPicture(true), editor->panelPicture(false));

    const auto banner = QVA::loadCommonImage("banner_png");
    const auto bannerArea = editor->bannerButton.getBounds();
    // Buttons are compared with their strips over black, because expectedArea is given no panel
    // picture here.
    EXPECT_LT(meanDifference(shot.getClippedImage(bannerArea), expectedArea({}, bannerArea, banner, 2, 0)),
              1.0);
    const auto settings = QVA::loadCommonImage("settings_png");
    const auto settingsArea = editor->settingsButton.getBounds();
    EXPECT_LT(
        meanDifference(shot.getClippedImage(settingsArea), expectedArea({}, settingsArea, settings, 2, 0)),
        1.0);
}

// Mean brightness (0 to 255) of an area of a shot.
double brightness(const juce::Image& shot, juce::Rectangle<int> area)
{
    // Perceived brightness is 0 to 1, so it is scaled by 255 before averaging over the area's
    // pixel count.
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += shot.getPixelAt(x, y).getPerceivedBrightness() * 255.0;
    return sum / area.getWidth() / area.getHeight();
}

TEST_F(Rendering, TheMeterOpensLitWithPowerOnAndGoesDarkWithPowerOff)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    TestWindow window(*editor);
    // No timer tick yet: the panel shows the engine's reading from the start.
    const auto face = vuMeter().getBounds().reduced(12, 10);
    const auto on = brightness(snapshot(), face);
    EXPECT_GT(vuMeter().getFrameIndex(), 0) << "silence rests above the power-off frame";

    // The parameter is set and the DSP told directly, then one timer tick runs so the meter takes
    // the power-off reading immediately.
    setRaw("Power", 0.0f);
    processor.getDsp()->parameterChanged(OstrelMkIIParameters::power, 0.0f);
    editor->timerCallback();
    const auto shot = snapshot();
    saveScreenshotIfAsked(shot.getClippedImage(vuMeter().getBounds().expanded(20)), "meter-power-off");
    EXPECT_EQ(vuMeter().getFrameIndex(), 0);
    const auto off = brightness(shot, face);
    // The lit face must exceed 150, and the unlit one must stay under 60 percent of it; with on at
    // 200, off must be below 120.
    EXPECT_GT(on, 150.0) << "a lit cream face";
    EXPECT_LT(off, on * 0.6) << "the face is unlit with power off";
}

// Moves every control and turns power off, then checks the new frames and the power-off picture,
// and finally raises the about overlay.
TEST_F(Rendering, AMovedPanelShowsTheNewFramesAndThePowerOffPicture)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    TestWindow window(*editor);
    setRaw("Gain", 0.8f);
    setRaw("Peak Rec", 0.45f);
    setRaw("Cell Select", 2.0f);
    setRaw("VULevel", 0.0f);
    setRaw("Mode", 1.0f);
    setRaw("Ext Sidechain", 1.0f);
    setRaw("Mix", 0.3f);
    setRaw("Power", 0.0f);
    // As in the meter test, the DSP is told of power off directly before one timer tick.
    processor.getDsp()->parameterChanged(OstrelMkIIParameters::power, 0.0f);
    editor->timerCallback();
    pumpMessages();

    const auto shot = snapshot();
    saveScreenshotIfAsked(shot, "panel-moved-power-off");
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));
    EXPECT_EQ(vuMeter().getFrameIndex(), 0);
    expectPanelShows(shot);
    expectPanelPicture(shot, editor->panelPicture(false), editor->panelPicture(true));

    // toFront(false) raises the overlay without taking keyboard focus; its top-left 300 x 60
    // corner must match the about picture while the bar below stays black.
    editor->about.toFront(false);
    const auto aboutShot = snapshot();
    saveScreenshotIfAsked(aboutShot, "panel-about");
    const auto about = QVA::PictureStore::productPicture("About_png", editor->getPictureResolution());
    const juce::Rectangle<int> corner{0, 0, 300, 60};
    EXPECT_LT(meanDifference(aboutShot.getClippedImage(corner), expectedArea(about, corner)), 1.0)
        << "the overlay covers the panel";
    EXPECT_EQ(aboutShot.getPixelAt(600, 310), juce::Colours::black) << "the bar stays visible";
}
} // namespace
