#pragma once

#include <lv2/core/lv2.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>

// The mixer-strip picture that some hosts (Ardour, Mixbus) show of a plug-in: the gain reduction
// as a bar on a small VU-coloured scale. The host offers a queue-draw feature; run() asks for a
// redraw only when the shown reduction moved, and the host calls render() off the audio thread.
namespace OstrelMkIILv2
{
// The extension's interface, as the hosts that offer it define it.
inline constexpr const char* inlineDisplayInterfaceUri =
    "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
inline constexpr const char* inlineDisplayQueueDrawUri =
    "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

struct InlineDisplaySurface // premultiplied ARGB32, owned by the plug-in until cleanup
{
    unsigned char* data;
    int width;
    int height;
    int stride;
};

struct InlineDisplayQueueDraw // the host's feature
{
    void* handle;
    void (*queueDraw)(void* handle);
};

struct InlineDisplayInterface
{
    InlineDisplaySurface* (*render)(LV2_Handle instance, uint32_t width, uint32_t maxHeight);
};

class InlineDisplay
{
public:
    // Null when the host does not offer the feature: then nothing is ever drawn.
    explicit InlineDisplay(const InlineDisplayQueueDraw* hostFeature) : host(hostFeature) {}

    bool offered() const noexcept { return host != nullptr && host->queueDraw != nullptr; }

    // Audio thread: records the reduction to show and asks the host for a redraw when the bar would
    // move by a tenth of a decibel or more.
    void show(float reductionDb) noexcept;

    // The host's thread: the picture at the given width, at most maxHeight tall.
    InlineDisplaySurface* render(uint32_t width, uint32_t maxHeight);

    static constexpr float redrawStepDb = 0.1f;

private:
    void draw(juce::Graphics& g, juce::Rectangle<float> area, float reductionDb) const;

    const InlineDisplayQueueDraw* host;
    std::atomic<float> reduction{0.0f};
    float requested = -1.0f; // the reduction of the last redraw asked for (audio thread only)
    juce::Image picture;
    InlineDisplaySurface surface{};
};
} // namespace OstrelMkIILv2
