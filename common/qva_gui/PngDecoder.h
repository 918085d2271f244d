#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace QVA
{
// Decodes a PNG picture (libspng) into the same image JUCE's PNG reader makes: format, size and
// every pixel byte alike, for every kind of PNG (palette, grey, RGB, with or without alpha or a
// transparent colour, 1 to 16 bits, interlaced or not). The rows are inflated one at a time and
// each is written straight into the image: a palette picture's colours are premultiplied once per
// palette entry, not once per pixel; the other kinds are expanded to RGBA by libspng, one row at a
// time.
//
// Damaged bytes (cut short, a wrong checksum, pixel data that does not inflate to the rows the
// header promises, a header that cannot be, a picture too large) and bytes that are not a PNG give
// an invalid image. JUCE's reader is never asked: built against the system's libpng it does not
// survive libpng's error path.
// The image is of the given type (JUCE's reader makes native images).
juce::Image decodePngPicture(const void* data, size_t size,
                             const juce::ImageType& imageType = juce::NativeImageType());

// The pixel size a PNG picture declares in its header, without decoding it; (0, 0) for bytes that
// are not a PNG picture or a header that cannot be.
juce::Point<int> pngPictureSize(const void* data, size_t size);

// The same in two steps, so that the image's memory is taken on one thread and the pixels are
// written on another: making one reads the chunks before the pixel data and makes the (unwritten)
// image; `decode`, on any thread, once, writes the pixels and checks the chunks after them, with
// no allocation larger than a few rows and the inflater's window. The bytes must outlive it.
class PngPicture
{
public:
    PngPicture(const void* data, size_t size, const juce::ImageType& imageType = juce::NativeImageType());
    ~PngPicture();

    juce::Image decode();

private:
    struct Reader; // the decoder's state between the two steps

    juce::Image picture;
    std::unique_ptr<Reader> reader; // none for bytes refused when it was made, and once decoded

    JUCE_DECLARE_NON_COPYABLE(PngPicture)
};
} // namespace QVA
