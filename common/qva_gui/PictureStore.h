#pragma once

#include "PictureResolution.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
// The decoded pictures of the resource tables, shared by every panel of the process. Each picture
// is decoded once, when first asked for. The pictures stay while any panel is open (holds a
// `Use`) and for `keepMilliseconds` after the last one closed, so that a panel opened again soon
// after draws at once; then they are released. Message thread only.
class PictureStore
{
public:
    // Held by each open panel.
    class Use
    {
    public:
        Use();
        ~Use();

    private:
        JUCE_DECLARE_NON_COPYABLE(Use)
    };

    // The product's picture at a resolution (the double one when the table has no single one),
    // or the shared layer's picture. Invalid for an unknown name or bytes that do not decode.
    static juce::Image productPicture(const juce::String& pictureName, PictureResolution resolution);
    static juce::Image commonPicture(const juce::String& pictureName);

    // Starts decoding these product pictures on the store's threads, so that a panel about to be
    // drawn finds them decoded, or decodes on the message thread only what no thread has taken up
    // yet. They are kept like decoded pictures until a panel takes them up; the next release
    // drops those no panel took up.
    static void prefetchProductPictures(const juce::StringArray& pictureNames, PictureResolution resolution);

    // Releases the pictures nothing but the store holds (after a panel changed resolution), and
    // those decoded ahead that no panel took up.
    static void releaseUnused();
    // How many pictures the store holds, decoded or being decoded.
    static int size();
    static int openUses();

    static constexpr int defaultKeepMilliseconds = 10000;
    static void setKeepMilliseconds(int milliseconds);
};
} // namespace QVA
