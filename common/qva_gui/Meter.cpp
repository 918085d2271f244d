/*
 * Meter keeps one reading clamped to [0, 1] and repaints when it changes. ImageMeter maps that
 * reading to a filmstrip frame and draws it, and also repaints when the picture's resolution
 * changes.
 */
#include "Meter.h"

#include <cmath>
#include <limits>

namespace QVA
{
bool approximatelyEqualReadings(double a, double b) noexcept
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return a == b;
    const auto difference = std::abs(a - b);
    // The absolute bound catches differences too small for the relative one, as between two
    // readings very near zero.
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

Meter::Meter(juce::Rectangle<int> bounds)
{
    setBounds(bounds);
    Meter::setValue(0.0);
}

void Meter::setValue(double newValue)
{
    if (approximatelyEqualReadings(value, newValue))
        return;
    // A NaN reading fails every comparison and would otherwise be stored; it reads as the rest.
    value = std::isnan(newValue) ? 0.0 : juce::jlimit(0.0, 1.0, newValue);
    repaint();
}

ImageMeter::ImageMeter(juce::Rectangle<int> bounds, const juce::String& pictureName, int frames)
    : Meter(bounds), picture(pictureName, frames), numFrames(frames)
{
}

ImageMeter::ImageMeter(juce::Rectangle<int> bounds, const juce::Image& image, int frames)
    : Meter(bounds), picture(image, frames), numFrames(frames)
{
}

void ImageMeter::setPictureResolution(PictureResolution resolution)
{
    if (picture.setResolution(resolution))
        repaint();
}

int ImageMeter::getFrameIndex() const
{
    if (numFrames <= 0)
        return 0;
    // Truncates toward zero. With 10 frames and a reading of 0.5, 9 × 0.5 = 4.5 gives frame 4, or
    // frame 5 when inverted; only a reading of exactly 1 reaches the last frame.
    auto frame = static_cast<int>(static_cast<double>(static_cast<float>(numFrames - 1)) * value);
    if (inverted)
        frame = numFrames - 1 - frame;
    return frame;
}

void ImageMeter::paint(juce::Graphics& g)
{
    picture.draw(g, getFrameIndex(), getLocalBounds());
}
} // namespace QVA
