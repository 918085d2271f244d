#include "OstrelMkIILv2Instance.h"
#include "OstrelMkIILv2AtomWalk.h"
#include "OstrelMkIILv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace OstrelMkIILv2
{
namespace
{
// Beyond this a host's announced block size is taken for a mistake rather than allocated for.
constexpr int64_t largestBlockSize = 1 << 20;

// The host's largest block, from its options, at most largestBlockSize; 0 when it does not say.
int hostMaximumBlockSize(const LV2_Feature* const* features)
{
    const auto found = findOption(features, LV2_BUF_SIZE__maxBlockLength);
    if (found.hasType(LV2_ATOM__Int) && found.option->size == sizeof(int32_t))
        return static_cast<int>(
            std::min<int64_t>(*static_cast<const int32_t*>(found.option->value), largestBlockSize));
    if (found.hasType(LV2_ATOM__Long) && found.option->size == sizeof(int64_t))
        return static_cast<int>(
            std::min<int64_t>(*static_cast<const int64_t*>(found.option->value), largestBlockSize));
    return 0;
}
} // namespace

Instance::Instance(double rate, const LV2_Feature* const* features)
    : inlineDisplay(
          static_cast<const InlineDisplayQueueDraw*>(findFeature(features, inlineDisplayQueueDrawUri))),
      comparison(Comparison{}), sampleRate(rate)
{
    if (auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map))))
    {
        hasUridMap = true;
        urids = Urids(*map);
        lv2_atom_forge_init(&forge, map);
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
    processor = std::make_unique<OstrelMkIIProcessor>();
    // The container's timer copies parameter values into its tree for the state blob; an LV2 host
    // keeps the state in the ports, and a timer without a running message loop would only queue
    // messages nobody reads. The container keeps the timer as a private base, which only a
    // C-style cast reaches; the assertion keeps the cast honest should that ever change.
    static_assert(std::is_base_of_v<juce::Timer, juce::AudioProcessorValueTreeState>,
                  "the parameter container no longer runs its own timer");
    ((juce::Timer*)&processor->parameters)->stopTimer();

    for (int i = 0; i < OstrelMkIIParameters::count; ++i)
        parameters[static_cast<size_t>(i)] = processor->parameter(i);
    meter = processor->meterParameter(0);
    // A fresh instance compares its setting with the defaults.
    Comparison fresh;
    for (size_t i = 0; i < parameters.size(); ++i)
        fresh.inactive.values[i] = parameters[i]->getDefaultValue();
    comparison.write(fresh);
    // Any first port value differs from NaN, so the first block forwards every control.
    lastControlValues.fill(std::numeric_limits<float>::quiet_NaN());

    if (const auto hostMaximum = hostMaximumBlockSize(features); hostMaximum > 0)
        maximumBlockSize = hostMaximum;

    // The ports are fixed: main stereo in and out and a stereo side-chain, always connected.
    processor->enableAllBuses();
}

Instance::~Instance()
{
    processor.reset();
}

void Instance::connectPort(uint32_t port, void* data) noexcept
{
    if (port >= firstControl && port < gainReduction)
    {
        controls[port - firstControl] = static_cast<const float*>(data);
        return;
    }
    switch (port)
    {
    case inputLeft:
    case inputRight:
    case sidechainLeft:
    case sidechainRight:
        audioInputs[port < sidechainLeft ? port : port - 2] = static_cast<const float*>(data);
        break;
    case outputLeft:
    case outputRight:
        audioOutputs[port - outputLeft] = static_cast<float*>(data);
        break;
    case gainReduction:
        gainReductionPort = static_cast<float*>(data);
        break;
    case latency:
        latencyPort = static_cast<float*>(data);
        break;
    case enabled:
        enabledPort = static_cast<const float*>(data);
        break;
    case needle:
        needlePort = static_cast<float*>(data);
        break;
    case controlMessages:
        controlMessagesPort = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case notifications:
        notificationsPort = static_cast<LV2_Atom_Sequence*>(data);
        break;
    default:
        break;
    }
}

void Instance::activate() noexcept
{
    // No exception may reach the host's C code: an activation that fails (out of memory) leaves an
    // instance that plays silence until the next activation succeeds.
    try
    {
        prepare();
        prepared = true;
    }
    catch (...)
    {
        prepared = false;
    }
}

void Instance::prepare()
{
    processor->setRateAndBufferSizeDetails(sampleRate, maximumBlockSize);
    processor->prepareToPlay(sampleRate, maximumBlockSize);
    scratch.setSize(static_cast<int>(audioInputs.size()), maximumBlockSize);
    scratch.clear();
    latencySamples = processor->getLatencySamples();
    dryHistory.setSize(static_cast<int>(audioOutputs.size()), std::max(latencySamples, 1));
    dryHistory.clear();
    dry.setSize(static_cast<int>(audioOutputs.size()), maximumBlockSize);
    fadeStep = static_cast<float>(1.0 / std::max(1.0, fadeSeconds * sampleRate));
    firstBlock = true;

    // The ports already hold the session's or preset's values: a block of silence hands them to
    // the engine and preparing again (no transport is playing here) puts the engine at rest with
    // them, so playback starts in that state instead of gliding there from the defaults.
    forwardChangedControls();
    block.setDataToReferTo(scratch.getArrayOfWritePointers(), scratch.getNumChannels(), 1);
    processor->processBlock(block, noMidi);
    processor->prepareToPlay(sampleRate, maximumBlockSize);
    scratch.clear();
}

void Instance::deactivate()
{
    processor->releaseResources();
}

void Instance::forwardChangedControls() noexcept
{
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto* port = controls[i];
        if (port == nullptr)
            continue;
        const auto value = *port;
        if (value == lastControlValues[i])
            continue;
        lastControlValues[i] = value;
        auto& p = *parameters[i];
        const auto normalised = toNormalised(controlPorts[i], p, value);
        if (normalised != p.getValue())
            p.setValueNotifyingHost(normalised);
    }
}

void Instance::processChunk(uint32_t offset, int numSamples) noexcept
{
    const auto channels = static_cast<int>(audioInputs.size());
    for (int ch = 0; ch < channels; ++ch)
    {
        if (const auto* in = audioInputs[static_cast<size_t>(ch)])
            scratch.copyFrom(ch, 0, in + offset, numSamples);
        else
            scratch.clear(ch, 0, numSamples);
    }
    const auto target = bypassTarget ? 1.0f : 0.0f;
    const auto fading = bypassGain != target;
    const auto bypassed = !fading && bypassTarget;
    rememberDryInput(numSamples, fading || bypassed);

    // The engine runs on while bypassed: its oversampling filters' history, tube stages and cell
    // must be those of the current input when the host enables it again, or the fade back would
    // play a stale 32 samples and the transients of states that stood still.
    block.setDataToReferTo(scratch.getArrayOfWritePointers(), channels, numSamples);
    processor->processBlock(block, noMidi);
    if (fading)
        crossfadeWithDry(numSamples);

    const auto& played = bypassed ? dry : scratch;
    for (int ch = 0; ch < static_cast<int>(audioOutputs.size()); ++ch)
        if (auto* out = audioOutputs[static_cast<size_t>(ch)])
            std::memcpy(out + offset, played.getReadPointer(ch),
                        sizeof(float) * static_cast<size_t>(numSamples));
}

// While the bypassed signal is heard, the chunk's bypassed signal (the main input delayed by the
// latency) into `dry`; always, the chunk's last inputs into the history for the next one.
void Instance::rememberDryInput(int numSamples, bool heard) noexcept
{
    const auto L = latencySamples;
    for (int ch = 0; ch < dry.getNumChannels(); ++ch)
    {
        const auto* in = scratch.getReadPointer(ch);
        auto* history = dryHistory.getWritePointer(ch);
        if (heard)
        {
            auto* delayed = dry.getWritePointer(ch);
            const auto fromHistory = std::min(L, numSamples);
            std::memcpy(delayed, history, sizeof(float) * static_cast<size_t>(fromHistory));
            if (numSamples > L)
                std::memcpy(delayed + L, in, sizeof(float) * static_cast<size_t>(numSamples - L));
        }
        if (L == 0)
            continue;
        if (numSamples >= L)
        {
            std::memcpy(history, in + numSamples - L, sizeof(float) * static_cast<size_t>(L));
        }
        else
        {
            std::memmove(history, history + numSamples, sizeof(float) * static_cast<size_t>(L - numSamples));
            std::memcpy(history + L - numSamples, in, sizeof(float) * static_cast<size_t>(numSamples));
        }
    }
}

void Instance::crossfadeWithDry(int numSamples) noexcept
{
    const auto channels = dry.getNumChannels();
    auto* const* out = scratch.getArrayOfWritePointers();
    const auto* const* delayed = dry.getArrayOfReadPointers();
    auto gain = bypassGain;
    for (int i = 0; i < numSamples; ++i)
    {
        gain = bypassTarget ? std::min(1.0f, gain + fadeStep) : std::max(0.0f, gain - fadeStep);
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] += (delayed[ch][i] - out[ch][i]) * gain;
    }
    bypassGain = gain;
}

void Instance::run(uint32_t numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    receiveMessages();
    sendNotifications();
    if (!prepared)
    {
        for (auto* out : audioOutputs)
            if (out != nullptr)
                std::fill_n(out, numSamples, 0.0f);
        return;
    }
    forwardChangedControls();

    // "enabled" at zero or below is the host's bypass: the processor's own bypass path, the input
    // delayed by the reported latency. The first block after activation starts in the port's
    // state; later changes crossfade.
    bypassTarget = enabledPort != nullptr && !(*enabledPort > 0.0f);
    if (firstBlock)
    {
        bypassGain = bypassTarget ? 1.0f : 0.0f;
        firstBlock = false;
    }

    for (uint32_t offset = 0; offset < numSamples;)
    {
        const auto chunk = static_cast<int>(
            std::min<uint32_t>(numSamples - offset, static_cast<uint32_t>(maximumBlockSize)));
        processChunk(offset, chunk);
        offset += static_cast<uint32_t>(chunk);
    }

    const auto bypassed = bypassTarget && bypassGain >= 1.0f;
    const auto reduction = meter != nullptr && !bypassed ? gainReductionDecibels(meter->getValue()) : 0.0f;
    if (gainReductionPort != nullptr)
        *gainReductionPort = reduction;
    inlineDisplay.show(reduction);
    if (needlePort != nullptr)
        if (auto* dsp = processor->getDsp())
            *needlePort = static_cast<float>(dsp->getMeterValue(0));
    if (latencyPort != nullptr)
        *latencyPort = static_cast<float>(processor->getLatencySamples());
}

// The panel's messages of this block: a patch:Set of the comparison is kept, a patch:Get asks for
// an answer. Events that do not lie wholly inside the sequence the host gave are not read.
void Instance::receiveMessages() noexcept
{
    if (!hasUridMap)
        return;
    if (controlMessagesPort != nullptr)
        forEachEvent(controlMessagesPort, sizeof(LV2_Atom) + controlMessagesPort->atom.size,
                     [this](const LV2_Atom_Event& event)
                     {
                         const auto message =
                             readMessage(&event.body, sizeof(LV2_Atom) + event.body.size, urids);
                         if (message.kind == MessageKind::set)
                             fromPanel.mergeFrom(message.update);
                         else if (message.kind == MessageKind::get)
                             answerDue = true;
                     });
    // A restored state replaces whatever the panel said before it, and the panel learns of it.
    if (restoredToAnnounce.exchange(false, std::memory_order_acquire))
    {
        fromPanel = {};
        answerDue = true;
    }
    storeMessagesFromPanel();
}

// Tried once a block: while a state restore is writing, the panel's change waits for the next.
void Instance::storeMessagesFromPanel() noexcept
{
    if (!fromPanel.isEmpty() && comparison.tryUpdate(fromPanel))
        fromPanel = {};
}

// The notification port holds a valid sequence after every block; an answer due goes into it
// when the comparison could be read and the host's buffer has room, else at a later block.
void Instance::sendNotifications() noexcept
{
    if (notificationsPort == nullptr || !hasUridMap)
        return;
    const auto capacity = notificationsPort->atom.size;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notificationsPort), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head(&forge, &sequence, 0) == 0)
        return;
    Comparison current;
    if (answerDue && capacity >= sizeof(LV2_Atom_Sequence) + largestMessageSize &&
        comparison.tryRead(current))
    {
        lv2_atom_forge_frame_time(&forge, 0);
        answerDue = !forgeComparisonSet(forge, urids, current);
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

LV2_State_Status Instance::saveState(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept
{
    if (!hasUridMap)
        return LV2_STATE_ERR_NO_FEATURE;
    return saveComparison(comparison.read(), store, handle, urids);
}

LV2_State_Status Instance::restoreState(LV2_State_Retrieve_Function retrieve,
                                        LV2_State_Handle handle) noexcept
{
    if (!hasUridMap)
        return LV2_STATE_ERR_NO_FEATURE;
    const auto update = restoredComparison(retrieve, handle, urids);
    if (update.isEmpty())
        return LV2_STATE_SUCCESS;
    // Raised before the write as well, so that a message of the panel's still waiting on the audio
    // thread is dropped rather than written over the restored comparison.
    restoredToAnnounce.store(true, std::memory_order_release);
    comparison.update(update);
    restoredToAnnounce.store(true, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

InlineDisplaySurface* Instance::renderInlineDisplay(uint32_t width, uint32_t maxHeight)
{
    return inlineDisplay.render(width, maxHeight);
}
} // namespace OstrelMkIILv2
