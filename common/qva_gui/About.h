#pragma once

#include "PictureResolution.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace QVA
{
// The About overlay: the product's About picture with the version text. Any mouse release on it
// sends it behind its siblings again. Its picture is decoded when the overlay is first drawn in front
// of the panel and let go when it goes back.
class About : public juce::Component
{
public:
    About();
    ~About() override;

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The resolution of the picture shown the next time (and now, if it is shown).
    void setPictureResolution(PictureResolution resolution);

    // "VERSION 3.0.0 BUILD 336" for this product.
    static juce::String versionText();

    juce::Label versionLabel;
    juce::ImageComponent aboutImage{"AboutBackground"};

private:
    PictureResolution pictureResolution = PictureResolution::twice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(About)
};
} // namespace QVA
