/*
 * Draws the gain-reduction picture for the host's inline display. show() runs on the audio thread:
 * it stores the reduction atomically and asks the host to redraw only when the value moved by
 * redrawStepDb or more since the last request. render() runs on the host's thread, resizes the
 * cached image when the requested size changes, paints it through draw() from the stored
 * reduction, and returns a surface pointing at that image's pixels.
 */
#include "OstrelMkIILv2InlineDisplay.h"
#include "OstrelMkIILv2Ports.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OstrelMkIILv2
{
namespace
{
// The panel's colours: its black centre, the VU meter's cream face and red scale.
const juce::Colour panelBlack{0xff161616};
const juce::Colour vuFace{0xfff0e2b6};
const juce::Colour vuRed{0xffc0281e};
const juce::Colour vuInk{0xff2a251d};
constexpr float tickStepDb = 5.0f;
} // namespace

void InlineDisplay::show(float reductionDb) noexcept
{
    if (!offered())
        return;
    reduction.store(reductionDb, std::memory_order_relaxed);
    // requested starts at -1, so the first call always asks for a redraw; after that, going from
    // 3.0 to 3.05 dB asks nothing, and 3.12 dB asks again.
    if (std::abs(reductionDb - requested) < redrawStepDb)
        return;
    requested = reductionDb;
    host->queueDraw(host->handle);
}

InlineDisplaySurface* InlineDisplay::render(uint32_t width, uint32_t maxHeight)
{
    if (!offered() || width == 0 || maxHeight == 0)
        return nullptr;
    const auto w = static_cast<int>(std::min<uint32_t>(width, 4096));
    // The height is a sixth of the width but at least 12 pixels, and never more than maxHeight or
    // 4096: a width of 120 gives 20, and a width of 60 gives 12.
    const auto h = static_cast<int>(std::min<uint32_t>({maxHeight, 4096, std::max<uint32_t>(width / 6, 12)}));
    if (picture.getWidth() != w || picture.getHeight() != h)
        picture = juce::Image(juce::Image::ARGB, w, h, false, juce::SoftwareImageType());

    {
        // The inner block ends the drawing context before the pixels are read.
        juce::Graphics g(picture);
        draw(g, picture.getBounds().toFloat(), reduction.load(std::memory_order_relaxed));
    }
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::readOnly);
    surface = {pixels.data, w, h, pixels.lineStride};
    return &surface;
}

void InlineDisplay::draw(juce::Graphics& g, juce::Rectangle<float> area, float reductionDb) const
{
    g.fillAll(panelBlack);
    const auto face = area.reduced(std::max(1.0f, area.getHeight() * 0.12f));
    g.setColour(vuFace);
    g.fillRoundedRectangle(face, face.getHeight() * 0.15f);

    // Reduction grows from the left, over the range the panel's VU scale spans.
    const auto fraction = std::clamp(reductionDb / gainReductionRangeDb, 0.0f, 1.0f);
    const auto bar = face.reduced(face.getHeight() * 0.2f);
    g.setColour(vuRed);
    g.fillRect(bar.withWidth(bar.getWidth() * fraction));

    g.setColour(vuInk);
    for (float db = 0.0f; db <= gainReductionRangeDb; db += tickStepDb)
    {
        // Ticks stand every tickStepDb from 0 to the end of the range, at the same positions the
        // bar fills.
        const auto x = bar.getX() + bar.getWidth() * db / gainReductionRangeDb;
        g.drawLine(x, face.getY() + face.getHeight() * 0.05f, x, bar.getY(), 1.0f);
    }
}
} // namespace OstrelMkIILv2
