#include "qva_gui/PictureImageType.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Something with every pixel its own colour and partly transparent edges, drawn by JUCE's
// renderer, so a wrong row or pixel stride or a wrong offset shows in the pixels.
void drawScene(juce::Image& image)
{
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colours::red.withAlpha(0.5f), 0.0f, 0.0f,
                                           juce::Colours::blue, static_cast<float>(image.getWidth()),
                                           static_cast<float>(image.getHeight()), false));
    g.fillEllipse(image.getBounds().toFloat().reduced(1.5f));
    g.setColour(juce::Colours::green);
    g.drawLine(0.0f, 0.0f, static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight()), 1.3f);
}

juce::Image drawn(juce::Image::PixelFormat format, int width, int height, const juce::ImageType& type)
{
    juce::Image image(format, width, height, true, type);
    drawScene(image);
    return image;
}

struct Kind
{
    const char* name;
    juce::Image::PixelFormat format;
    int width;
    int height;
};

constexpr Kind kinds[] = {
    {"ARGB", juce::Image::ARGB, 37, 23},
    {"RGB, rows not a multiple of 4 bytes", juce::Image::RGB, 37, 23},
    {"one channel", juce::Image::SingleChannel, 13, 7},
    {"RGB, one pixel wide", juce::Image::RGB, 1, 9},
};

// The pictures' images hold, draw, clip and copy pixels exactly as JUCE's software images do.
TEST(PictureImageType, BehavesAsASoftwareImage)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        const auto expected = drawn(kind.format, kind.width, kind.height, juce::SoftwareImageType());
        auto picture = drawn(kind.format, kind.width, kind.height, QVA::PictureImageType());
        ASSERT_EQ(picture.getPixelData()->createType()->getTypeID(), QVA::PictureImageType().getTypeID());
        EXPECT_TRUE(samePixels(expected, picture));

        const juce::Rectangle<int> part(kind.width / 3, kind.height / 2, kind.width - kind.width / 3, 3);
        EXPECT_TRUE(samePixels(expected.getClippedImage(part), picture.getClippedImage(part)));

        // A copy has pixels of its own.
        auto copy = picture.createCopy();
        EXPECT_TRUE(samePixels(expected, copy));
        copy.clear(copy.getBounds(), juce::Colours::white);
        EXPECT_TRUE(samePixels(expected, picture));
    }
}

TEST(PictureImageType, ClearedImagesAreClear)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(
            samePixels(juce::Image(kind.format, kind.width, kind.height, true, juce::SoftwareImageType()),
                       juce::Image(kind.format, kind.width, kind.height, true, QVA::PictureImageType())));
    }
}
} // namespace
