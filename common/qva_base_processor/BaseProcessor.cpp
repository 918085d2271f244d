#include "BaseProcessor.h"

#include "ParameterTexts.h"
#include "StateBlob.h"
#include "qva_dsp/PreparedFormat.h"

#include <cmath>
#include <limits>

namespace QVA
{
namespace
{
// A restored value for a parameter must lie in its range: infinities are limited to the nearest end
// (the parameter would limit them too, but the tree would keep and save the infinite text), and NaN,
// which has no nearest value, drops its child so that the parameter keeps its current value. Children
// for ids that name no parameter are not ours to judge and stay as they are.
void limitRestoredValues(juce::XmlElement& root, const juce::AudioProcessorValueTreeState& container)
{
    static const juce::String idAttribute{"id"}, valueAttribute{"value"};
    for (auto* child = root.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        auto* parameter = container.getParameter(child->getStringAttribute(idAttribute));
        if (parameter != nullptr && child->hasAttribute(valueAttribute))
        {
            const auto value = child->getDoubleAttribute(valueAttribute);
            const auto& range = parameter->getNormalisableRange();
            if (std::isnan(value))
                root.removeChildElement(child, true);
            else if (std::isinf(value))
                child->setAttribute(valueAttribute, static_cast<double>(value > 0 ? range.end : range.start));
        }
        child = next;
    }
}
} // namespace

// The container would reset parameters that the restored tree does not mention to their
// defaults; a state that does not mention a parameter leaves it as it is, so such parameters get
// a child with their current value, appended after the restored ones.
void BaseProcessor::appendMissingParameters(juce::XmlElement& root) const
{
    juce::Array<juce::RangedAudioParameter*> missing;
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (root.getChildByAttribute("id", ranged->getParameterID()) == nullptr)
                missing.add(ranged);

    // In ascending id order, as the container lays out every child it creates.
    std::sort(missing.begin(), missing.end(),
              [](auto* a, auto* b) { return a->getParameterID().compare(b->getParameterID()) < 0; });
    for (auto* ranged : missing)
    {
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", ranged->getParameterID());
        child->setAttribute("value", static_cast<double>(ranged->convertFrom0to1(ranged->getValue())));
    }
}

BaseProcessor::BaseProcessor(const BusesProperties& buses)
    : juce::AudioProcessor(buses), parameters(*this, nullptr)
{
}

BaseProcessor::~BaseProcessor() = default;

const juce::String BaseProcessor::getName() const
{
    return JucePlugin_Name;
}

void BaseProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The engine refuses such a rate too; the recorded format stays that of the last real preparation.
    // A processor without an engine (a panel's model) has nothing to prepare.
    if (dsp == nullptr || !DSP::isUsableSampleRate(sampleRate))
        return;

    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    const auto firstPreparation = preparedSampleRate.load() == 0.0;
    if (firstPreparation)
        ignoreNextProgramChange.store(true, std::memory_order_relaxed);

    preparedSampleRate.exchange(sampleRate);
    preparedBlockSize.exchange(maximumExpectedSamplesPerBlock);
    preparedInputChannels.exchange(totalInputs);
    preparedOutputChannels.exchange(totalOutputs);

    const auto mainInputs = getMainBusNumInputChannels();
    dsp->setChannelRoles(mainInputs, totalInputs - mainInputs);
    dsp->prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock, totalInputs, totalOutputs);

    // The engine alone decides whether the format is new; whenever it went back to its defaults it
    // gets every value again. The first preparation only needs the values that differ from them.
    if (dsp->preparationRestoredDefaults)
    {
        if (firstPreparation)
            lastParameterValues = parameterDefaults;
        else
            resendAllParameters.store(true, std::memory_order_relaxed);
    }

    if (dsp->latencySamples != getLatencySamples())
        setLatencySamples(dsp->latencySamples);
}

void BaseProcessor::releaseResources()
{
    if (dsp != nullptr)
        dsp->releaseResources();
}

bool BaseProcessor::bufferHoldsPreparedChannels(int numChannels) const noexcept
{
    return numChannels >= std::max(dsp->numInputChannels, dsp->numOutputChannels);
}

void BaseProcessor::updatePlayingFlag()
{
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            playing = position->getIsPlaying();
    dsp->isPlaying = playing;
}

template <typename Sample> void BaseProcessor::processWithEngine(juce::AudioBuffer<Sample>& buffer)
{
    if (dsp == nullptr)
    {
        buffer.clear();
        return;
    }
    juce::ScopedNoDenormals noDenormals;
    updatePlayingFlag();
    ignoreNextProgramChange.store(false, std::memory_order_relaxed);
    updateParameters();

    // A host that hands over fewer channels than it prepared would make the engine read past the
    // buffer; such a block is answered with silence.
    if (!bufferHoldsPreparedChannels(buffer.getNumChannels()))
    {
        buffer.clear();
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();
    if constexpr (std::is_same_v<Sample, float>)
        dsp->processFloat(buffer.getNumSamples(), channels, channels);
    else
        dsp->processDouble(buffer.getNumSamples(), channels, channels);
}

template <typename Sample> void BaseProcessor::processBypassedWithEngine(juce::AudioBuffer<Sample>& buffer)
{
    if (dsp == nullptr)
    {
        buffer.clear();
        return;
    }
    juce::ScopedNoDenormals noDenormals;
    if (getLatencySamples() == 0)
    {
        if (!buffer.hasBeenCleared())
            for (int ch = getMainBusNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
                buffer.clear(ch, 0, buffer.getNumSamples());
        return;
    }

    if (!bufferHoldsPreparedChannels(buffer.getNumChannels()))
    {
        buffer.clear();
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();
    if constexpr (std::is_same_v<Sample, float>)
        dsp->processBypassedFloat(buffer.getNumSamples(), channels, channels);
    else
        dsp->processBypassedDouble(buffer.getNumSamples(), channels, channels);
}

void BaseProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithEngine(buffer);
}

void BaseProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processWithEngine(buffer);
}

void BaseProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBypassedWithEngine(buffer);
}

void BaseProcessor::processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBypassedWithEngine(buffer);
}

bool BaseProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    const auto mainIn = layout.getMainInputChannelSet();
    const auto mainOut = layout.getMainOutputChannelSet();
    return !mainIn.isDisabled() && !mainOut.isDisabled() && mainIn.size() <= 2 && mainOut.size() <= 2 &&
           mainIn == mainOut;
}

void BaseProcessor::updateParameters()
{
    if (dsp == nullptr)
        return;
    const auto resendAll = resendAllParameters.exchange(false, std::memory_order_relaxed);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto value = parameterValues[static_cast<size_t>(i)]->load();
        auto& last = lastParameterValues[static_cast<size_t>(i)];
        if (std::abs(last - value) >= 1.0e-4f || resendAll)
        {
            last = value;
            dsp->parameterChanged(i, value);
            parameterChanged(i, value);
        }
    }
    for (int j = 0; j < numMeterParameters; ++j)
    {
        const auto meterValue = static_cast<float>(dsp->getHostMeterValue(j));
        if (auto* meter = meterParameters[static_cast<size_t>(j)])
        {
            meter->beginChangeGesture();
            meter->setValue(meterValue);
            meter->sendValueChangedMessageToListeners(meterValue);
            meter->endChangeGesture();
        }
    }
}

void BaseProcessor::parameterChanged(int, float) {}

juce::RangedAudioParameter* BaseProcessor::parameter(int index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return nullptr;
    return parameterObjects[static_cast<size_t>(index)];
}

juce::String BaseProcessor::parameterId(int index) const
{
    if (index < 0 || index >= numParameters)
        return {};
    return parameterNames[static_cast<size_t>(index)];
}

float BaseProcessor::storedValue(int index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    return parameterValues[static_cast<size_t>(index)]->load();
}

float BaseProcessor::lastForwardedValue(int index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    return lastParameterValues[static_cast<size_t>(index)];
}

juce::RangedAudioParameter* BaseProcessor::meterParameter(int index) const noexcept
{
    if (index < 0 || index >= numMeterParameters)
        return nullptr;
    return meterParameters[static_cast<size_t>(index)];
}

void BaseProcessor::setParameterValue(int parameterIndex, float normalisedValue)
{
    if (auto* parameter = this->parameter(parameterIndex))
    {
        parameter->beginChangeGesture();
        parameter->setValue(normalisedValue);
        parameter->sendValueChangedMessageToListeners(normalisedValue);
        parameter->endChangeGesture();
    }
}

void BaseProcessor::setCurrentProgram(int index)
{
    if (ignoreNextProgramChange.exchange(false, std::memory_order_relaxed))
        return;
    if (numPrograms <= 0)
        return;

    const auto k = index >= numPrograms ? numPrograms - 1 : std::max(index, 0);
    currentProgram = k;
    const auto& program = programs[static_cast<size_t>(k)];
    for (int i = 0; i < program.numValues; ++i)
    {
        if (auto* parameter = this->parameter(i))
        {
            const auto value = program.values[static_cast<size_t>(i)];
            parameter->setValue(value);
            parameter->sendValueChangedMessageToListeners(value);
        }
    }
    ignoreNextProgramChange.store(false, std::memory_order_relaxed);
}

const juce::String BaseProcessor::getProgramName(int index)
{
    if (numPrograms <= 0)
        return {};
    return programs[static_cast<size_t>(juce::jlimit(0, numPrograms - 1, index))].name;
}

void BaseProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (const auto xml = edits.createStateXml([this] { return parameters.copyState(); }))
        copyXmlToBinary(*xml, destData);
}

void BaseProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = StateBlob::parse(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(parameters.state.getType().toString()))
        return;

    // The session's own children are read after the parameters (they fall back on the restored
    // values) and are not left in the container's tree, which would save them a second time.
    const auto sessionChildren = EditSession::takeStateChildren(*xml);
    limitRestoredValues(*xml, parameters);
    appendMissingParameters(*xml);
    edits.beginStateRestore();
    parameters.replaceState(juce::ValueTree::fromXml(*xml));
    edits.finishStateRestore(sessionChildren);
}

const Program& BaseProcessor::getProgram(int index) const noexcept
{
    return programs[static_cast<size_t>(juce::jlimit(0, std::max(numPrograms - 1, 0), index))];
}

juce::String BaseProcessor::getFactoryProgramName(int index) const
{
    if (index < 0 || index >= numPrograms)
        return {};
    return programs[static_cast<size_t>(index)].name;
}

Setting BaseProcessor::getProgramSetting(int programIndex) const
{
    auto setting = captureSetting();
    if (programIndex < 0 || programIndex >= numPrograms)
        return setting;
    const auto& program = programs[static_cast<size_t>(programIndex)];
    for (int i = 0; i < std::min(program.numValues, setting.numValues); ++i)
        setting.values[static_cast<size_t>(i)] = program.values[static_cast<size_t>(i)];
    return setting;
}

// A host may ask the processor for its state from inside the notification; the session calls
// this outside its lock.
void BaseProcessor::tellHostProgramChanged()
{
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void BaseProcessor::registerParameter(int index, const juce::String& name, float registryDefault)
{
    const auto slot = static_cast<size_t>(index);
    parameterValues[slot] = parameters.getRawParameterValue(name);
    parameterObjects[slot] = parameters.getParameter(name);
    lastParameterValues[slot] = registryDefault;
    parameterDefaults[slot] = registryDefault;
    parameterNames[slot] = name;
    ++numParameters;
}

void BaseProcessor::createFloatParameter_(int index, const juce::String& name, float defaultValue,
                                          const juce::AudioParameterFloatAttributes& attributes)
{
    parameters.createAndAddParameter(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{name, 1}, name, juce::NormalisableRange<float>(0.0f, 1.0f), defaultValue,
        attributes));
    registerParameter(index, name, defaultValue);
}

void BaseProcessor::createFloatParameter(int index, const juce::String& name, float defaultValue,
                                         float maximum, const juce::String& unit, bool meta)
{
    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withLabel({})
            .withStringFromValueFunction([maximum, unit](float value, int)
                                         { return ParameterTexts::standardValueText(value, maximum, unit); })
            .withValueFromStringFunction([maximum](const juce::String& text)
                                         { return ParameterTexts::standardTextToValue(text, maximum); })
            .withMeta(meta);
    createFloatParameter_(index, name, defaultValue, attributes);
}

void BaseProcessor::createChoicesParameter(int index, const juce::String& name,
                                           const juce::StringArray& choices, int defaultIndex)
{
    parameters.createAndAddParameter(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{name, 1}, name, choices, defaultIndex));
    registerParameter(index, name, static_cast<float>(defaultIndex));
}

void BaseProcessor::createMeterParameter(const juce::String& name)
{
    const auto attributes = juce::AudioParameterFloatAttributes().withLabel({}).withCategory(
        juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    // Kept as a pointer: every block publishes the meter, and a lookup by name there would cost a map
    // search and string comparisons on the audio thread.
    meterParameters[static_cast<size_t>(numMeterParameters)] =
        parameters.createAndAddParameter(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{name, 1}, name, juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f, attributes));
    ++numMeterParameters;
}
} // namespace QVA
