#include "qva_gui/PictureStore.h"
#include "qva_gui/PngDecoder.h"
#include "qva_gui/Resources.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
#if OSTREL_HAVE_RESOURCES
using QVA::PictureResolution;
using QVA::PictureStore;

juce::Image decodedDirectly(const juce::String& pictureName, PictureResolution resolution)
{
    int size = 0;
    const auto* data = QVA::getPluginResource(QVA::pictureNameAt(pictureName, resolution).toRawUTF8(), size);
    return QVA::decodePngPicture(data, static_cast<size_t>(size));
}

// Pictures decoded ahead on the store's threads while the message thread asks for them at once, in
// the opposite order: some are taken over by the message thread, some waited for, and each comes
// out as the picture of its own name.
TEST(PictureStore, PicturesDecodedAheadAreTheOnesAskedFor)
{
    const juce::StringArray names{"Background_png", "KnobGain_png",    "KnobEmphasis_png",
                                  "VUMeter_png",    "SwitchPower_png", "PowerLED_png"};
    std::vector<juce::Image> expected;
    for (const auto& name : names)
        expected.push_back(decodedDirectly(name, PictureResolution::single));

    PictureStore::releaseUnused();
    const auto heldBefore = PictureStore::size();
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        PictureStore::prefetchProductPictures(names, PictureResolution::single);
        for (int i = names.size() - 1; i >= 0; --i)
        {
            const auto picture = PictureStore::productPicture(names[i], PictureResolution::single);
            EXPECT_TRUE(samePixels(expected[static_cast<size_t>(i)], picture)) << names[i];
            EXPECT_EQ(picture, PictureStore::productPicture(names[i], PictureResolution::single));
        }
        // Nothing holds them any longer: the next round decodes them again.
        PictureStore::releaseUnused();
        EXPECT_EQ(PictureStore::size(), heldBefore);
    }
}

// A switch of resolution drops what is being decoded ahead while the threads work on it: nothing
// of it is kept, and the pictures asked for again come out whole.
TEST(PictureStore, PicturesDroppedWhileDecodedAheadAreDecodedAgainWhenAskedFor)
{
    const juce::StringArray names{"KnobGain_png", "KnobPeakReduction_png", "VUMeter_png", "Background_png"};
    PictureStore::releaseUnused();
    const auto heldBefore = PictureStore::size();
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        PictureStore::prefetchProductPictures(names, PictureResolution::twice);
        if (round % 2 == 1)
            juce::Thread::sleep(5); // some taken up by the threads, some not
        PictureStore::releaseUnused();
        EXPECT_EQ(PictureStore::size(), heldBefore);
    }
    PictureStore::prefetchProductPictures(names, PictureResolution::single);
    for (const auto& name : names)
        EXPECT_TRUE(samePixels(decodedDirectly(name, PictureResolution::single),
                               PictureStore::productPicture(name, PictureResolution::single)))
            << name;
    PictureStore::releaseUnused();
}
#endif
} // namespace
