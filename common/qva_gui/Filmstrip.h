#pragma once

#include "PictureResolution.h"

#include <juce_graphics/juce_graphics.h>

namespace QVA
{
// Height of one frame of a vertical filmstrip; 0 for an empty picture or no frames.
int filmstripFrameHeight(const juce::Image& picture, int numFrames);

// Draws frame `frameIndex` (rows frameIndex × frameHeight onwards, full width) scaled into
// `destination`. Draws nothing when the picture is empty or a frame size is 0.
void drawFilmstripFrame(juce::Graphics& g, const juce::Image& picture, int frameIndex, int frameWidth,
                        int frameHeight, juce::Rectangle<int> destination);

// A filmstrip of the product's table, decoded at its resolution when it is first drawn, or a
// picture given as it is (which no resolution changes).
class FilmstripPicture
{
public:
    FilmstripPicture(const juce::String& pictureName, int numFrames);
    FilmstripPicture(const juce::Image& picture, int numFrames);

    // Draws from the picture at `resolution` from now on; true when that is another picture.
    bool setResolution(PictureResolution resolution);
    PictureResolution getResolution() const noexcept { return resolution; }
    // The product picture's name; empty for a picture given as it is.
    const juce::String& getPictureName() const noexcept { return pictureName; }

    void draw(juce::Graphics& g, int frameIndex, juce::Rectangle<int> destination) const;

    // The picture drawn (decoding it if it is not yet).
    const juce::Image& getImage() const;
    bool isDecoded() const noexcept { return decoded; }

private:
    juce::String pictureName;
    int numFrames = 0;
    PictureResolution resolution = PictureResolution::twice;
    mutable juce::Image picture;
    mutable bool decoded = false;
};
} // namespace QVA
