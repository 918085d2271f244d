#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace QVA
{
// Decodes a PNG picture into the same image JUCE's PNG reader makes (format, size and every pixel
// byte alike), faster for the kinds of PNG the artwork tool writes: 8 bits per channel, not
// interlaced, palette (with or without transparency), RGB or RGBA. It inflates the pixel data row
// by row and writes each pixel straight into the image: a palette picture's colours are converted
// once per palette entry, not once per pixel through an intermediate RGBA copy of the whole
// picture as JUCE's reader does. Other kinds of PNG (grey, 16 bits, interlaced, ...) and other
// formats go to JUCE's reader.
//
// A damaged PNG (cut short, a wrong chunk checksum, pixel data that does not inflate to the rows
// its header promises, an unknown row filter) gives an invalid image without reaching JUCE's
// reader: JUCE built against the system's libpng does not survive libpng's error path.
juce::Image decodePngPicture(const void* data, size_t size);

// The pixel size a PNG picture declares in its header, without decoding it; (0, 0) for bytes that
// are not a PNG picture.
juce::Point<int> pngPictureSize(const void* data, size_t size);

// The same in two steps, so that the image's memory is taken on one thread and the pixels are
// written on another: making one walks the chunks and makes the (unwritten) image; `decode`, on any
// thread, once, checks the chunks' checksums and writes the pixels, with no allocation larger than
// two rows. The bytes must outlive it.
class PngPicture
{
public:
    PngPicture(const void* data, size_t size);
    ~PngPicture();

    juce::Image decode();

private:
    enum class State
    {
        leftToJuce,
        refused,
        ours
    };
    enum class Outcome
    {
        decoded,
        refused,   // damaged pixel data
        leftToJuce // a palette index past the palette's end, which libpng has its own way with
    };
    struct Layout; // what the chunks say, read when it is made

    Outcome decodeRows(juce::Image& image) const;

    const void* data;
    size_t size;
    bool isPng = false;
    State state = State::leftToJuce;
    juce::Image picture;
    std::unique_ptr<Layout> layout;

    JUCE_DECLARE_NON_COPYABLE(PngPicture)
};
} // namespace QVA
