#pragma once

#include "OstrelMkIILv2ComparisonExchange.h"
#include "OstrelMkIILv2InlineDisplay.h"
#include "OstrelMkIILv2Messages.h"
#include "OstrelMkIILv2Ports.h"
#include "OstrelMkIILv2State.h"
#include "OstrelMkIIProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <array>
#include <atomic>
#include <memory>

namespace OstrelMkIILv2
{
// One plug-in instance as an LV2 host sees it: the product processor behind fixed ports. The
// control ports are the active setting; each block forwards the ones that changed to their
// parameters, the way a host's automation reaches the processor in every other format. Beside the
// ports the instance keeps the A/B comparison (which slot the ports hold and the inactive setting),
// saved through the state interface and exchanged with the panel as patch messages.
class Instance
{
public:
    static constexpr int defaultMaximumBlockSize = 8192;
    static constexpr double fadeSeconds = 0.01;

    Instance(double sampleRate, const LV2_Feature* const* features);
    ~Instance();

    void connectPort(uint32_t port, void* data) noexcept;
    void activate() noexcept;
    void deactivate();
    void run(uint32_t numSamples) noexcept;
    // The mixer-strip picture, on the host's thread; null when the host offered no queue-draw.
    InlineDisplaySurface* renderInlineDisplay(uint32_t width, uint32_t maxHeight);

    // The state interface, on the host's threads: saving may run beside run(), restoring not (it
    // is an instantiation function), but neither waits for the audio thread nor makes it wait.
    LV2_State_Status saveState(LV2_State_Store_Function store, LV2_State_Handle handle) noexcept;
    LV2_State_Status restoreState(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) noexcept;

    OstrelMkIIProcessor& getProcessor() noexcept { return *processor; }
    juce::RangedAudioParameter& parameter(int index) const noexcept
    {
        return *parameters[static_cast<size_t>(index)];
    }

private:
    void prepare();
    void forwardChangedControls() noexcept;
    void processChunk(uint32_t offset, int numSamples) noexcept;
    void crossfadeWithDry(int numSamples) noexcept;
    void rememberDryInput(int numSamples, bool heard) noexcept;
    void receiveMessages() noexcept;
    void storeMessagesFromPanel() noexcept;
    void sendNotifications() noexcept;

    // Every instance holds JUCE's message manager, created on the host's thread; nothing dispatches
    // it until an editor opens, so no thread polls for messages while the panel is closed.
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    std::unique_ptr<OstrelMkIIProcessor> processor;
    std::array<juce::RangedAudioParameter*, OstrelMkIIParameters::count> parameters{};
    juce::RangedAudioParameter* meter = nullptr;

    std::array<const float*, 4> audioInputs{};
    std::array<float*, 2> audioOutputs{};
    std::array<const float*, OstrelMkIIParameters::count> controls{};
    std::array<float, OstrelMkIIParameters::count> lastControlValues{};
    float* gainReductionPort = nullptr;
    float* latencyPort = nullptr;
    const float* enabledPort = nullptr;
    float* needlePort = nullptr;

    InlineDisplay inlineDisplay;

    // Without the host's URID map (lv2apply offers no features at all) the instance plays through
    // its ports alone: it neither exchanges nor saves the comparison.
    bool hasUridMap = false;
    Urids urids;
    LV2_Atom_Forge forge{};
    const LV2_Atom_Sequence* controlMessagesPort = nullptr;
    LV2_Atom_Sequence* notificationsPort = nullptr;
    ComparisonExchange comparison;
    std::atomic<bool> restoredToAnnounce{false};
    // The audio thread's own: what the panel's messages asked for and is not yet done.
    ComparisonUpdate fromPanel;
    bool answerDue = false;

    double sampleRate;
    int maximumBlockSize = defaultMaximumBlockSize;

    // "enabled" switches between the processed signal and the input delayed by the latency; a change
    // crossfades from one to the other over fadeSeconds. The engine processes in both states.
    bool bypassTarget = false;
    bool firstBlock = true;
    bool prepared = false;
    float bypassGain = 0.0f; // 0: processed, 1: bypassed
    float fadeStep = 0.0f;
    int latencySamples = 0;
    juce::AudioBuffer<float> dryHistory; // the last latencySamples main inputs, oldest first
    juce::AudioBuffer<float> dry;        // the bypassed signal of the current chunk

    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE(Instance)
};
} // namespace OstrelMkIILv2
