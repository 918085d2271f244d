/*
 * Draws one frame of a vertical filmstrip, a picture of equal-height frames stacked top to bottom,
 * scaled into a rectangle. FilmstripPicture holds a named product picture, fetched from
 * PictureStore at its resolution on the first getImage(), or an image given as it is.
 */
#include "Filmstrip.h"

#include "PictureStore.h"

namespace QVA
{
int filmstripFrameHeight(const juce::Image& picture, int numFrames)
{
    if (!picture.isValid() || numFrames <= 0)
        return 0;
    // Integer division drops leftover rows: a 1290-pixel picture of 64 frames gives frames 20
    // high.
    return picture.getHeight() / numFrames;
}

void drawFilmstripFrame(juce::Graphics& g, const juce::Image& picture, int frameIndex, int frameWidth,
                        int frameHeight, juce::Rectangle<int> destination)
{
    if (!picture.isValid() || frameWidth <= 0 || frameHeight <= 0 || destination.isEmpty())
        return;
    g.drawImage(picture, destination.getX(), destination.getY(), destination.getWidth(),
                destination.getHeight(), 0, frameIndex * frameHeight, frameWidth, frameHeight);
}

FilmstripPicture::FilmstripPicture(const juce::String& name, int frames)
    : pictureName(name), numFrames(frames)
{
}

FilmstripPicture::FilmstripPicture(const juce::Image& image, int frames)
    : numFrames(frames), picture(image), decoded(true)
{
}

bool FilmstripPicture::setResolution(PictureResolution newResolution)
{
    // A given picture has no name, so it keeps its image whatever the resolution.
    if (pictureName.isEmpty() || newResolution == resolution)
        return false;
    resolution = newResolution;
    // Dropping the image makes the next getImage() fetch the new resolution.
    picture = {};
    decoded = false;
    return true;
}

const juce::Image& FilmstripPicture::getImage() const
{
    if (!decoded)
    {
        // The fields are mutable, so a const draw can fetch the picture on first use.
        picture = PictureStore::productPicture(pictureName, resolution);
        decoded = true;
    }
    return picture;
}

void FilmstripPicture::draw(juce::Graphics& g, int frameIndex, juce::Rectangle<int> destination) const
{
    const auto& image = getImage();
    drawFilmstripFrame(g, image, frameIndex, image.isValid() ? image.getWidth() : 0,
                       filmstripFrameHeight(image, numFrames), destination);
}
} // namespace QVA
