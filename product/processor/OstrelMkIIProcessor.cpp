/*
 * Sets up the product processor: a stereo main bus with an optional stereo sidechain, one
 * parameter per table row plus the gain-reduction meter, a link that moves Gain and Makeup in
 * opposite directions, and one program per factory program. The full constructor also builds the
 * engine and reports its latency at once; the panel model leaves the engine out. Both constructors
 * go through the same sequence of parameters, state tree and programs, and the programs rely on it
 * because they fill their values by parameter index.
 */
#include "OstrelMkIIProcessor.h"

#include "OstrelMkIIDsp.h"
#include "OstrelMkIIEditor.h"
#include "OstrelMkIIParameters.h"
#include "OstrelMkIIPrograms.h"

namespace
{
// Gain/Makeup link mode: raising one lowers the other by the same normalised amount.
constexpr int oppositeMoves = 2;
} // namespace

juce::AudioProcessor::BusesProperties OstrelMkIIProcessor::createBuses()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true)
        .withInput("Sidechain", juce::AudioChannelSet::stereo(), false);
}

OstrelMkIIProcessor::OstrelMkIIProcessor() : QVA::BaseProcessor(createBuses())
{
    dsp = std::make_unique<QVA::OstrelMkIIDsp>(this);
    // Hosts that ask before activating already see the engine's fixed latency.
    setLatencySamples(dsp->latencySamples);
    createParametersAndPrograms();
}

OstrelMkIIProcessor::OstrelMkIIProcessor(WithoutEngine) : QVA::BaseProcessor(createBuses())
{
    createParametersAndPrograms();
}

std::unique_ptr<OstrelMkIIProcessor> OstrelMkIIProcessor::createPanelModel()
{
    return std::unique_ptr<OstrelMkIIProcessor>(new OstrelMkIIProcessor(WithoutEngine{}));
}

void OstrelMkIIProcessor::createParametersAndPrograms()
{
    createParameters();
    parameters.state = juce::ValueTree(juce::Identifier("OK"));
    createPresets();
}

OstrelMkIIProcessor::~OstrelMkIIProcessor()
{
    // The engine goes first and the link second, both before the base class and the parameters it
    // holds are torn down.
    dsp.reset();
    gainMakeupLink.reset();
}

bool OstrelMkIIProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto mainIn = layout.getMainInputChannelSet();
    const auto mainOut = layout.getMainOutputChannelSet();
    // Both main buses must be enabled and at most stereo, so a 5.1 main output is refused.
    if (mainIn.isDisabled() || mainOut.isDisabled())
        return false;
    if (mainIn.size() > 2 || mainOut.size() > 2)
        return false;
    // A sidechain bus, when present, may have up to two channels; a disabled one has size 0 and is
    // accepted.
    return layout.inputBuses.size() < 2 || layout.getChannelSet(true, 1).size() <= 2;
}

juce::AudioProcessorEditor* OstrelMkIIProcessor::createEditor()
{
    return new OstrelMkIIEditor(*this);
}

void OstrelMkIIProcessor::createParameters()
{
    createMeterParameter(OstrelMkIIParameters::gainReductionMeterName);
    for (const auto& row : QVA::OstrelMkII::parameterTable)
        createParameter(row);

    using OstrelMkIIParameters::row;
    // The link is made last, once Gain and Makeup are registered under the ids it is given.
    gainMakeupLink = std::make_unique<ParameterLink>(parameters, row(OstrelMkIIParameters::gain).id,
                                                     row(OstrelMkIIParameters::makeup).id, oppositeMoves);
}

// The label stays empty and a continuous setting's text is the bare number: hosts show and read
// back exactly what they always have. The panel adds the unit itself. The rows live as long as the
// program, so the texts may keep referring to them.
void OstrelMkIIProcessor::createParameter(const QVA::OstrelMkII::ParameterRow& row)
{
    using OstrelMkIIParameters::choiceTexts;
    using QVA::OstrelMkII::ParameterKind;

    // Non-continuous rows become choice parameters whose default index is the row default cut to
    // an int; continuous rows without a taper use the plain float parameter with the row's display
    // scale; tapered rows get text functions that go through the taper.
    if (row.kind != ParameterKind::continuous)
        createChoicesParameter(row.index, row.id, choiceTexts(row), static_cast<int>(row.defaultValue));
    else if (!QVA::OstrelMkII::hasTaper(row))
        createFloatParameter(row.index, row.id, row.defaultValue, row.displayScale, {}, row.meta);
    else
        createFloatParameter_(
            row.index, row.id, row.defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel({})
                .withStringFromValueFunction([&row](float value, int)
                                             { return OstrelMkIIParameters::taperedValueText(row, value); })
                .withValueFromStringFunction([&row](const juce::String& text)
                                             { return OstrelMkIIParameters::taperedTextToValue(row, text); })
                .withMeta(row.meta));
}

// A whole setting sets Gain and Makeup each to its own value; the link must not move the other.
void OstrelMkIIProcessor::holdParameterLinks(bool held)
{
    // Before createParameters has run there is no link, so holding does nothing.
    if (gainMakeupLink != nullptr)
        gainMakeupLink->busy = held;
}

bool OstrelMkIIProcessor::isRecalledByUserPresets(int index) const noexcept
{
    // Indices below 0 or past the table are never recalled; otherwise the row's own flag decides.
    return index >= 0 && index < QVA::OstrelMkII::numParameters &&
           QVA::OstrelMkII::parameterTable[static_cast<size_t>(index)].recalledByPresets;
}

void OstrelMkIIProcessor::createPresets()
{
    using namespace OstrelMkIIParameters;
    // Power is on, the VU shows gain reduction and the external sidechain is off in each factory
    // program; the other seven values come from the factory row.
    constexpr float on = 1.0f;
    constexpr float off = 0.0f;
    constexpr float showGainReduction = 0.5f;

    for (const auto& factory : OstrelMkIIPrograms::factoryPrograms)
    {
        // numPrograms is both the slot written and the count, raised after each program, so the
        // factory programs land in table order after any programs already present.
        auto& program = programs[static_cast<size_t>(numPrograms)];
        program.index = numPrograms;
        program.name = factory.name;
        program.numValues = count;
        program.values[power] = on;
        program.values[peakRec] = factory.peakRec;
        program.values[gain] = factory.gain;
        program.values[mode] = factory.mode;
        program.values[vuLevel] = showGainReduction;
        program.values[extSidechain] = off;
        program.values[emphasis] = factory.emphasis;
        program.values[cellSelect] = factory.cellSelect;
        program.values[makeup] = factory.makeup;
        program.values[mix] = factory.mix;
        ++numPrograms;
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OstrelMkIIProcessor();
}
