/*
 * Writes a plot image as a PNG file, making its folder first, and reports failure as text.
 */
#include "PlotStyle.h"

namespace OstrelRender::PlotStyle
{
juce::String writePng(const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream stream(file);
    // Opening an existing file places the stream at its end, so rewinding and truncating stop an
    // older, longer file from leaving a tail.
    if (!stream.openedOk() || !stream.setPosition(0) || !stream.truncate().wasOk())
        return "cannot write the plot '" + file.getFullPathName() + "'";
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, stream))
        return "cannot write the plot '" + file.getFullPathName() + "'";
    return {};
}
} // namespace OstrelRender::PlotStyle
