/*
 * Checks which resolution of panel pictures the editor decodes at each global GUI scale, and that
 * the picture store keeps only what is being drawn. setGuiScale changes Desktop's global scale
 * factor and then calls updatePictureResolution. A component snapshot afterwards paints the
 * editor, and painting is what makes the controls decode their pictures, so each check takes a
 * snapshot before it inspects anything. TearDown sets the global scale back to 1 because the
 * factor applies to the whole process and would carry into later tests.
 */
#include "PanelTestSupport.h"

namespace
{
using QVA::PictureResolution;

// The panel's pictures at each GUI size on this (ordinary, scale 1) display.
class Pictures : public Panel
{
protected:
    void TearDown() override { juce::Desktop::getInstance().setGlobalScaleFactor(1.0f); }

    void setGuiScale(float scale)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor(scale);
        editor->updatePictureResolution();
    }

    // Every control's picture and the panel picture, drawn once, at `resolution`.
    void expectEveryPictureAt(PictureResolution resolution)
    {
        // Double-resolution pictures are twice as wide and twice as tall, so every expected size
        // below is multiplied by this factor.
        const auto size = resolution == PictureResolution::single ? 1 : 2;
        editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        EXPECT_EQ(editor->getPictureResolution(), resolution);
        EXPECT_EQ(editor->background.getImage().getBounds(),
                  juce::Rectangle<int>(0, 0, 1280 * size, 295 * size));
        EXPECT_EQ(editor->background.getImage(), editor->panelPicture(true));
        for (auto* knob : editor->knobs)
        {
            EXPECT_EQ(knob->getPicture().getResolution(), resolution) << knob->getComponentID();
            EXPECT_TRUE(knob->getPicture().isDecoded()) << knob->getComponentID();
        }
        EXPECT_EQ(knob("Gain").getPicture().getImage().getBounds(),
                  juce::Rectangle<int>(0, 0, 113 * size, 14336 * size));
        for (auto* toggle : editor->toggles)
            EXPECT_EQ(toggle->getPicture().getResolution(), resolution);
        EXPECT_EQ(lamp().getPicture().getImage().getWidth(), size == 1 ? 68 : 135);
        EXPECT_EQ(vuMeter().getPicture().getImage().getBounds(),
                  size == 1 ? juce::Rectangle<int>(0, 0, 161, 128 * 76)
                            : juce::Rectangle<int>(0, 0, 322, 128 * 151));
    }
};

TEST_F(Pictures, SizeMDrawsTheSinglePicturesAndLargerSizesTheDoubleOnes)
{
    struct Case
    {
        float guiScale;
        PictureResolution expected;
    };
    // Scales of 1.0 and below pick the single pictures, and 1.1 and above pick the double ones;
    // the closing 1.0 checks that switching back down works.
    const Case cases[] = {{1.0f, PictureResolution::single}, {1.5f, PictureResolution::twice},
                          {0.8f, PictureResolution::single}, {1.1f, PictureResolution::twice},
                          {2.0f, PictureResolution::twice},  {1.0f, PictureResolution::single}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.guiScale);
        setGuiScale(c.guiScale);
        expectEveryPictureAt(c.expected);
    }
}

// The store holds what the panel draws at one resolution, never both sets at once.
TEST_F(Pictures, TheOtherResolutionsPicturesAreLetGoAfterASwitch)
{
    setGuiScale(1.0f);
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    QVA::PictureStore::releaseUnused(); // what earlier panels of this process left
    // After the release, drawnAtM counts only this panel's pictures and serves as the baseline.
    const auto drawnAtM = QVA::PictureStore::size();
    EXPECT_GE(drawnAtM, 13) << "the panel, 7 knobs, 4 switch and lamp pictures, the meter";

    setGuiScale(1.5f);
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    // An unchanged count after the switch means the single pictures were released as the double
    // ones were decoded.
    EXPECT_EQ(QVA::PictureStore::size(), drawnAtM);
    setGuiScale(1.0f);
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(QVA::PictureStore::size(), drawnAtM);

    // Switched on before anything was drawn (a host setting its scale right after opening the
    // panel): what was being decoded ahead for the resolution left goes too.
    setGuiScale(1.5f);
    setGuiScale(1.0f);
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(QVA::PictureStore::size(), drawnAtM);
}

TEST_F(Pictures, APanelOpenedAtXlTakesTheDoublePicturesFromItsSettings)
{
    editor.reset();
    // Written after the editor is destroyed, so the editor created below is the one that reads it.
    ASSERT_TRUE(home.settingsFile().create().wasOk());
    ASSERT_TRUE(home.settingsFile().replaceWithText(R"({"gui_size": "xl"})"));
    // Setting the scale to 1 first means a 1.5 afterwards can only come from the new editor
    // reading xl.
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    editor.reset(static_cast<OstrelMkIIEditor*>(processor.createEditor()));
    EXPECT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    expectEveryPictureAt(PictureResolution::twice);
}

TEST_F(Pictures, TheAboutPictureIsDecodedOnlyWhileShown)
{
    TestWindow window(*editor);
    pumpMessages();
    EXPECT_FALSE(editor->about.aboutImage.getImage().isValid()) << "hidden behind the panel";
    editor->aboutButton.triggerClick();
    pumpMessages();
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    // The snapshot paints the shown overlay, which decodes its 1280 by 295 picture.
    EXPECT_EQ(editor->about.aboutImage.getImage().getBounds(), juce::Rectangle<int>(0, 0, 1280, 295));
    // A right-button release on the overlay closes it, and closing lets the picture go.
    editor->about.mouseUp(syntheticEvent(editor->about.aboutImage, {10.0f, 10.0f}, PeerMouse::right));
    EXPECT_FALSE(editor->about.aboutImage.getImage().isValid());
}

TEST_F(Pictures, ThePowerOffPictureIsDecodedOnlyWhenPowerIsOff)
{
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    const auto on = editor->background.getImage();
    EXPECT_EQ(on, editor->panelPicture(true));
    // The panel holds one reference and the store one; the power-off picture is not among them.
    EXPECT_EQ(on.getReferenceCount(), 3);
    // Turning power off makes the background switch to the other panel picture.
    setRaw("Power", 0.0f);
    EXPECT_EQ(editor->background.getImage(), editor->panelPicture(false));
}
} // namespace
