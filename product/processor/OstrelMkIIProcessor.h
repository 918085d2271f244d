#pragma once

#include "OstrelMkIIParameterTable.h"
#include "qva_base_processor/BaseProcessor.h"
#include "qva_base_processor/ParameterLink.h"

#include <memory>

// The product processor: buses, the ten parameters and the gain-reduction meter, the Gain/Makeup
// link, the factory programs and the engine.
class OstrelMkIIProcessor : public QVA::BaseProcessor
{
public:
    OstrelMkIIProcessor();
    ~OstrelMkIIProcessor() override;

    // The model behind a panel whose sound is made elsewhere (the LV2 panel, which reaches the
    // plug-in only through its ports): the parameters, programs and edit session without an
    // engine. It never processes audio; a block given to it anyway comes back silent.
    static std::unique_ptr<OstrelMkIIProcessor> createPanelModel();

    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    juce::AudioProcessorEditor* createEditor() override;

    void createParameters() override;
    void createPresets() override;

    std::unique_ptr<ParameterLink> gainMakeupLink;

protected:
    void holdParameterLinks(bool held) override;
    bool isRecalledByUserPresets(int index) const noexcept override;

private:
    struct WithoutEngine
    {
    };
    explicit OstrelMkIIProcessor(WithoutEngine);
    // The construction after the engine: parameters, the state tree, then the programs.
    void createParametersAndPrograms();

    static BusesProperties createBuses();
    // Creates and registers the parameter of one row of the parameter table.
    void createParameter(const QVA::OstrelMkII::ParameterRow& row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OstrelMkIIProcessor)
};
