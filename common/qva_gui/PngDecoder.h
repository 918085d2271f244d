#pragma once

#include <juce_graphics/juce_graphics.h>

namespace QVA
{
// Decodes a PNG picture into the same image JUCE's PNG reader makes (format, size and every pixel
// byte alike), faster for the kinds of PNG the artwork tool writes: 8 bits per channel, not
// interlaced, palette (with or without transparency), RGB or RGBA. It inflates the pixel data once
// and writes each pixel straight into the image: a palette picture's colours are converted once per
// palette entry, not once per pixel through an intermediate RGBA copy as JUCE's reader does.
// Other kinds of PNG (grey, 16 bits, interlaced, ...) and other formats go to JUCE's reader.
//
// A damaged PNG (cut short, a wrong chunk checksum, pixel data that does not inflate to the rows
// its header promises, an unknown row filter) gives an invalid image without reaching JUCE's
// reader: JUCE built against the system's libpng does not survive libpng's error path. Safe on any
// thread.
juce::Image decodePngPicture(const void* data, size_t size);
} // namespace QVA
