#pragma once

#include "qva_gui/BaseEditor.h"

class OstrelMkIIProcessor;
class ParameterLink;

// The product's front panel: eleven filmstrip controls and the VU meter on the panel picture,
// the picture swapped with the power state, the Gain/Makeup link on a right-button drag, the
// About hot spot on the logo medallion, and the user's settings applied on opening.
class OstrelMkIIEditor : public QVA::BaseEditor
{
public:
    explicit OstrelMkIIEditor(OstrelMkIIProcessor& processorToUse);
    ~OstrelMkIIEditor() override;

    // Besides the meter, applies the Gain/Makeup moves that host automation on other threads
    // recorded while the link is held.
    void timerCallback() override;

    // The panel picture for power on or off at the panel's resolution (decoded when first asked for).
    juce::Image panelPicture(bool powerOn) const;

private:
    void powerChanged(float value);

    ParameterLink& gainMakeupLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OstrelMkIIEditor)
};
