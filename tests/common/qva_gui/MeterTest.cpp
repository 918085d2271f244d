/*
 * Tests ImageMeter, a component that shows one frame of a filmstrip picture per reading, together
 * with the approximatelyEqualReadings comparison. Parameterised cases set a reading and check the
 * stored value, clamped to 0..1, and which frame frameAt finds in the rendered picture. An
 * inverted meter counts frames from the last one down. RepaintCounter, installed as the meter's
 * cached image, counts repaint requests to show that setValue repaints only on a real change.
 * Other tests cover the starting state, readings that are not finite, and an unknown picture name.
 */
#include "GuiTestSupport.h"
#include "support/ReadableParamNames.h"

#include "qva_gui/Meter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Frames are 32 by 16 while the meters are 16 by 8, so each frame is drawn at half size.
constexpr int frameWidth = 32;
constexpr int frameHeight = 16;

// Counts the repaints a component asks for, without a window: a component with a cached image
// hands every repaint to that image first.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

    int repaints = 0;
};

struct MeterFrameCase
{
    double reading;
    bool inverted;
    double storedValue;
    int expectedFrame;
};

// Google Test prints each case with this, in failure messages.
void PrintTo(const MeterFrameCase& c, std::ostream* os)
{
    *os << "reading " << c.reading << (c.inverted ? " inverted" : "") << " frame " << c.expectedFrame;
}

class MeterFrames : public ::testing::TestWithParam<MeterFrameCase>
{
};

TEST_P(MeterFrames, ShowsTheFrameForTheClampedReading)
{
    const auto c = GetParam();
    QVA::ImageMeter meter({3, 4, 16, 8}, makeFilmstrip(128, frameWidth, frameHeight), 128);
    meter.inverted = c.inverted;
    meter.setValue(c.reading);
    EXPECT_EQ(meter.getValue(), c.storedValue);
    EXPECT_EQ(meter.getBounds(), juce::Rectangle<int>(3, 4, 16, 8));
    const auto image = render(meter);
    EXPECT_EQ(frameAt(image, {8, 4}, 128), c.expectedFrame);
    EXPECT_EQ(frameAt(image, {15, 7}, 128), c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Filmstrip, MeterFrames,
    ::testing::Values(MeterFrameCase{0.5, false, 0.5, 63},
                      // The needle's rest and right stop.
                      MeterFrameCase{0.052, false, 0.052, 6}, MeterFrameCase{0.965, false, 0.965, 122},
                      MeterFrameCase{1.5, false, 1.0, 127}, MeterFrameCase{-0.2, false, 0.0, 0},
                      MeterFrameCase{0.0, true, 0.0, 127}, MeterFrameCase{1.0, true, 1.0, 0}),
    ReadableParamName());

TEST(Meter, StartsAtZeroShowingTheFirstFrame)
{
    QVA::ImageMeter meter({0, 0, 16, 8}, makeFilmstrip(128, frameWidth, frameHeight), 128);
    EXPECT_EQ(meter.getValue(), 0.0);
    EXPECT_EQ(frameAt(render(meter), {8, 4}, 128), 0);
}

// 0.3 times (1 + epsilon) differs from 0.3 by less than the comparison tolerance, so it does not
// repaint, but adding 1e-12 does.
TEST(Meter, RepaintsOnlyWhenTheReadingChanges)
{
    QVA::ImageMeter meter({0, 0, 16, 8}, makeFilmstrip(128, frameWidth, frameHeight), 128);
    meter.setVisible(true);
    auto* counter = new RepaintCounter();
    meter.setCachedComponentImage(counter);

    // Installing the counter repaints once; count from there.
    const auto repaintsSince = [counter, start = counter->repaints] { return counter->repaints - start; };

    meter.setValue(0.3);
    EXPECT_EQ(repaintsSince(), 1);
    meter.setValue(0.3);
    EXPECT_EQ(repaintsSince(), 1) << "an unchanged reading";
    meter.setValue(0.3 * (1.0 + std::numeric_limits<double>::epsilon()));
    EXPECT_EQ(repaintsSince(), 1) << "a change within rounding noise";
    meter.setValue(0.3 + 1.0e-12);
    EXPECT_EQ(repaintsSince(), 2);

    // Above the range the stored 1 is compared with the unclamped reading, which never matches.
    meter.setValue(1.2);
    meter.setValue(1.2);
    meter.setValue(1.2);
    // Each of the three 1.2 readings repaints, taking the count from 2 to 5, yet 1.0 is stored; a
    // reading of exactly 1.0 then matches and does not repaint.
    EXPECT_EQ(repaintsSince(), 5);
    EXPECT_EQ(meter.getValue(), 1.0);
    meter.setValue(1.0);
    EXPECT_EQ(repaintsSince(), 5);
}

// NaN clamps to 0 and infinity to 1.
TEST(Meter, AReadingThatIsNotANumberRestsTheNeedle)
{
    QVA::ImageMeter meter({0, 0, 16, 8}, makeFilmstrip(128, frameWidth, frameHeight), 128);
    meter.setValue(0.7);
    meter.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(meter.getValue(), 0.0);
    meter.setValue(std::numeric_limits<double>::infinity());
    EXPECT_EQ(meter.getValue(), 1.0);
}

// A picture name that names no picture leaves every pixel transparent after a value is set.
TEST(Meter, WithAnUnknownPictureDrawsNothing)
{
    QVA::ImageMeter meter({0, 0, 16, 8}, juce::String("NoSuchPicture_png"), 128);
    meter.setValue(0.5);
    EXPECT_TRUE(isFullyTransparent(render(meter)));
}

TEST(Meter, ApproximateEqualityOfReadings)
{
    constexpr auto eps = std::numeric_limits<double>::epsilon();
    constexpr auto smallest = std::numeric_limits<double>::min();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The tolerance grows with the size of the numbers: 1 matches 1 + epsilon but not 1 + 2
    // epsilon, and -4 matches -4 - 4 epsilon. Near zero it is the smallest normal double, so 0
    // matches min and min / 4 but not 2 min. Infinity matches only itself, and NaN matches
    // nothing, not even NaN.
    const struct
    {
        double a;
        double b;
        bool equal;
    } cases[] = {
        {1.0, 1.0 + eps, true},
        {1.0, 1.0 + 2.0 * eps, false},
        {-4.0, -4.0 - 4.0 * eps, true},
        {0.0, smallest, true},
        {0.0, 2.0 * smallest, false},
        {0.0, smallest / 4.0, true},
        {inf, inf, true},
        {inf, -inf, false},
        {inf, 1.0e308, false},
        {nan, nan, false},
        {0.0, nan, false},
    };
    // Both orders are checked, so the comparison must be symmetric.
    for (const auto& c : cases)
    {
        EXPECT_EQ(QVA::approximatelyEqualReadings(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(QVA::approximatelyEqualReadings(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}
} // namespace
