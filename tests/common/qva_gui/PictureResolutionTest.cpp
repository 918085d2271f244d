/*
 * Tests how pictures are chosen, named and cached at two resolutions. choosePictureResolution
 * picks single or twice from the display scale times the GUI scale. pictureNameAt names the
 * variant for a resolution. PictureStore decodes each picture once, shares it while a Use is
 * alive, and frees it a while after the last Use ends. FilmstripPicture decodes on first draw and
 * drops its picture when its resolution changes. Because the store and its keep time are static,
 * the Store fixture restores the default keep time after each test, and pump runs the message loop
 * so that timed release can take place.
 */
#include "qva_gui/PictureResolution.h"
#include "qva_gui/Filmstrip.h"
#include "qva_gui/PictureStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using QVA::PictureResolution;

TEST(PictureResolution, FollowsTheDisplayScaleTimesTheGuiSize)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double displayScale;
        double guiScale;
        PictureResolution expected;
    };
    // Twice is chosen only when the product is above 1 by more than rounding: 1.25 × 0.8 = 1.0
    // gives single, while 1.5 × 0.8 = 1.2 gives twice. 0.5 × 2 = 1 also gives single.
    const Case cases[] = {
        // an ordinary display at every GUI size: xs, s, m, l, xl, xxl
        {1.0, 0.8, PictureResolution::single},
        {1.0, 0.9, PictureResolution::single},
        {1.0, 1.0, PictureResolution::single},
        {1.0, 1.1, PictureResolution::twice},
        {1.0, 1.5, PictureResolution::twice},
        {1.0, 2.0, PictureResolution::twice},
        // a HiDPI display
        {2.0, 0.8, PictureResolution::twice},
        {2.0, 1.0, PictureResolution::twice},
        {1.25, 1.0, PictureResolution::twice},
        // the product decides, not either factor alone
        {1.25, 0.8, PictureResolution::single},
        {1.5, 0.8, PictureResolution::twice},
        {0.5, 2.0, PictureResolution::single},
        // 1 up to rounding is 1
        {96.0 / 96.0, 1.0000000001, PictureResolution::single},
        {1.0, 1.001, PictureResolution::twice},
        // scales that are not numbers take the pictures that are sharp everywhere
        {nan, 1.0, PictureResolution::twice},
        {1.0, nan, PictureResolution::twice},
        {inf, 1.0, PictureResolution::twice},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVA::choosePictureResolution(c.displayScale, c.guiScale), c.expected)
            << "display " << c.displayScale << ", GUI " << c.guiScale;
}

TEST(PictureResolution, NamesThePictureOfEachResolution)
{
    // The single-resolution name inserts "_1x" before "_png", and twice keeps the name unchanged.
    // An "_ico" name and the empty name are left as they are.
    const std::tuple<const char*, PictureResolution, const char*> cases[] = {
        {"KnobGain_png", PictureResolution::twice, "KnobGain_png"},
        {"KnobGain_png", PictureResolution::single, "KnobGain_1x_png"},
        {"BackgroundOff_png", PictureResolution::single, "BackgroundOff_1x_png"},
        {"QVIcon_ico", PictureResolution::single, "QVIcon_ico"},
        {"", PictureResolution::single, ""},
    };
    for (const auto& [name, resolution, expected] : cases)
        EXPECT_EQ(QVA::pictureNameAt(name, resolution), juce::String(expected)) << name;
}

class Store : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QVA::PictureStore::setKeepMilliseconds(QVA::PictureStore::defaultKeepMilliseconds);
    }

    static void pump(int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    }
};

// The single picture is half the size of the twice picture on each side, 60 by 104 against 120 by
// 208.
TEST_F(Store, DecodesEachPictureOnceAtItsResolution)
{
    QVA::PictureStore::Use use;
    const auto single = QVA::PictureStore::productPicture("SwitchPower_png", PictureResolution::single);
    const auto twice = QVA::PictureStore::productPicture("SwitchPower_png", PictureResolution::twice);
    EXPECT_EQ(single.getBounds(), juce::Rectangle<int>(0, 0, 60, 104));
    EXPECT_EQ(twice.getBounds(), juce::Rectangle<int>(0, 0, 120, 208));
    EXPECT_EQ(QVA::PictureStore::productPicture("SwitchPower_png", PictureResolution::single), single)
        << "shared, not decoded again";
    EXPECT_FALSE(QVA::PictureStore::productPicture("NoSuchPicture_png", PictureResolution::single).isValid());
    // settings_png exists only as a common picture, so it is not found among the product pictures;
    // commonPicture does find it.
    EXPECT_FALSE(QVA::PictureStore::productPicture("settings_png", PictureResolution::twice).isValid());
    EXPECT_EQ(QVA::PictureStore::commonPicture("settings_png").getBounds(),
              juce::Rectangle<int>(0, 0, 46, 108));
}

TEST_F(Store, ReleasesThePicturesAfterTheLastUserLeft)
{
    // A keep time of 150 ms means each 300 ms pump outlasts the delay before release.
    QVA::PictureStore::setKeepMilliseconds(150);
    juce::Image held;
    {
        auto first = std::make_unique<QVA::PictureStore::Use>();
        {
            QVA::PictureStore::Use second;
            held = QVA::PictureStore::productPicture("SwitchExtSC_png", PictureResolution::single);
        }
        pump(300);
        EXPECT_GT(QVA::PictureStore::size(), 0) << "one user is left";
        first.reset();
        EXPECT_GT(QVA::PictureStore::size(), 0) << "kept for a moment after the last user";
    }
    // A user that comes back within the moment finds the same picture, and keeps it.
    {
        QVA::PictureStore::Use back;
        EXPECT_EQ(QVA::PictureStore::productPicture("SwitchExtSC_png", PictureResolution::single), held);
        pump(300);
        EXPECT_GT(QVA::PictureStore::size(), 0);
    }
    pump(300);
    EXPECT_EQ(QVA::PictureStore::size(), 0);
    // A reference count of 1 means the test's own copy is the only holder left.
    EXPECT_EQ(held.getReferenceCount(), 1) << "the store let go of it";
}

// Only the picture whose image is held outside the store survives releaseUnused; the second
// picture's result is thrown away, so the count drops by exactly one.
TEST_F(Store, ReleasesOnlyWhatNoOneDraws)
{
    QVA::PictureStore::Use use;
    auto drawn = QVA::PictureStore::productPicture("SwitchPower_png", PictureResolution::single);
    QVA::PictureStore::productPicture("SwitchCompressLimit_png", PictureResolution::single);
    const auto before = QVA::PictureStore::size();
    QVA::PictureStore::releaseUnused();
    EXPECT_EQ(QVA::PictureStore::size(), before - 1);
    EXPECT_EQ(QVA::PictureStore::productPicture("SwitchPower_png", PictureResolution::single), drawn);
}

// Asking for the size does not decode the strip; it reports 128 by 384 at twice resolution.
// setResolution returns true only on a real change, drops the decoded picture, and afterwards
// reports 64 by 192.
TEST(FilmstripPicture, DecodesWhenFirstDrawnAndAgainAtANewResolution)
{
    QVA::PictureStore::Use use;
    QVA::FilmstripPicture strip("KnobCellsel_png", 3);
    EXPECT_FALSE(strip.isDecoded());
    EXPECT_EQ(strip.getImage().getBounds(), juce::Rectangle<int>(0, 0, 128, 384));
    EXPECT_TRUE(strip.setResolution(PictureResolution::single));
    EXPECT_FALSE(strip.isDecoded());
    EXPECT_FALSE(strip.setResolution(PictureResolution::single));
    EXPECT_EQ(strip.getImage().getBounds(), juce::Rectangle<int>(0, 0, 64, 192));

    // A picture given as an image keeps it at any resolution.
    const juce::Image given(juce::Image::ARGB, 10, 30, true);
    // A strip built from an image has nothing to swap, so setResolution returns false and leaves
    // the image as it was.
    QVA::FilmstripPicture fixed(given, 3);
    EXPECT_FALSE(fixed.setResolution(PictureResolution::single));
    EXPECT_EQ(fixed.getImage(), given);
}
} // namespace
