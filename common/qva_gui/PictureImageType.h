#pragma once

#include <juce_graphics/juce_graphics.h>

namespace QVA
{
// Software images whose pixels lie in memory pages of their own, taken from the system for each
// image and given back to it when the image goes, without passing through the allocator. The
// panel's pictures are the process's largest blocks: in the allocator's heap, the memory of
// released pictures would stay with the process (the allocator keeps large freed blocks for
// later), and a plug-in must not trim the host's heap to get it back. Where the system offers no
// such pages to a program directly, plain software images.
class PictureImageType : public juce::ImageType
{
public:
    juce::ImagePixelData::Ptr create(juce::Image::PixelFormat format, int width, int height,
                                     bool clearImage) const override;
    int getTypeID() const override;
};
} // namespace QVA
