#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

#include "EditHistory.h"
#include "Setting.h"
#include "qva_dsp/BaseDsp.h"

#include <functional>

namespace QVA
{
// A factory program: normalised values (0..1) for parameter indices 0, 1, 2, ...
struct Program
{
    int index = 0;
    juce::String name;
    std::array<float, 64> values{};
    int numValues = 0;
};

// The shared processor base: audio entry points, the parameter container with an index registry,
// factory programs and the state blob. A product declares its parameters and programs by overriding
// createParameters() and createPresets(), and provides an engine behind QVA::BaseDsp.
class BaseProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxParameters = 64;
    static constexpr int maxMeterParameters = 64;
    static constexpr int maxPrograms = 32;

    explicit BaseProcessor(const BusesProperties& buses);
    ~BaseProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return numPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    virtual void createParameters() = 0;
    virtual void parameterChanged(int parameterIndex, float value);
    virtual void createPresets() {}
    virtual void setParameterValue(int parameterIndex, float normalisedValue);

    // Forwards every parameter that moved by at least 0.0001 (or all, after a format change) to
    // the engine, then publishes the engine's host meter values. Runs at the start of every block.
    void updateParameters();

    BaseDsp* getDsp() const noexcept { return dsp.get(); }

    // The index of the input parameter with this id, or -1.
    int indexOfParameter(const juce::String& id) const;
    // The input parameter at this index, or nullptr outside the registry.
    juce::RangedAudioParameter* parameter(int index) const noexcept;
    int getNumInputParameters() const noexcept { return numParameters; }
    // The id of the input parameter at this index, or an empty string outside the registry.
    juce::String parameterId(int index) const;
    // The stored value of the input parameter at this index (a choice's index, not normalised), as
    // the engine receives it; 0 outside the registry.
    float storedValue(int index) const noexcept;
    // The stored value last forwarded to the engine: the registry's default until a block moved it.
    float lastForwardedValue(int index) const noexcept;
    // The host meters, in the order they were created.
    int getNumMeterParameters() const noexcept { return numMeterParameters; }
    juce::RangedAudioParameter* meterParameter(int index) const noexcept;

    // --- The user's edits: undo and redo, the A/B comparison, programs and user presets. ---
    // All of it runs on the message thread (setStateInformation also on a host's thread), never on
    // the audio thread; one lock guards it.

    // The input parameters' current values, and a program's values as a setting.
    Setting captureSetting() const;
    Setting getProgramSetting(int programIndex) const;
    // Moves every parameter whose value differs, each inside its own change gesture so that hosts
    // record it. Values are limited to 0..1; NaN leaves a parameter as it is.
    void applySetting(const Setting& setting);

    // A user's change as one step of the history. Steps nest; the outermost end records one step,
    // named after the outermost begin, if anything changed in between. performStep wraps a change.
    void beginStep(const juce::String& name);
    void endStep();
    void performStep(const juce::String& name, const std::function<void()>& change);
    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoStepName() const;
    juce::String getRedoStepName() const;
    // Bring back the snapshot before (after) the last step; nothing while a step is open.
    void undo();
    void redo();
    void clearHistory();
    // Bumps on every change of the history, so that a panel can poll it.
    int getHistoryVersion() const noexcept { return historyVersion.load(); }

    // A/B: two complete settings, the active one being the parameters themselves.
    int getActiveSlot() const;
    Setting getInactiveSetting() const;
    // One step each: switch applies the other set and keeps the current one as the inactive set;
    // copy makes slot `to` a copy of slot `from` (0 = A, 1 = B).
    void switchSlot();
    void copySlot(int from, int to);
    // For format layers that keep the inactive set themselves: sets the slot and the inactive set
    // without a step and without touching the parameters.
    void restoreComparison(int activeSlot, const Setting& inactive);
    // Bumps whenever the active slot or the inactive set changes.
    int getComparisonVersion() const noexcept { return comparisonVersion.load(); }
    static juce::String slotName(int slot) { return slot == 0 ? "A" : "B"; }

    // A factory program chosen on the panel: one step, never dropped by the guard against a host's
    // first program change.
    void chooseProgramAsStep(int index);
    // The user preset just applied, with the values it set; its name is reported while every
    // value still equals them, and travels with the state.
    void noteUserPreset(const juce::String& name);
    juce::String getUserPresetName() const;
    // Applies a user preset file as one step named after the preset; false when the file is refused.
    bool applyUserPresetAsStep(const juce::File& presetFile);

    // The format of the last preparation, readable from any thread.
    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize.load(); }
    int getPreparedInputChannels() const noexcept { return preparedInputChannels.load(); }
    int getPreparedOutputChannels() const noexcept { return preparedOutputChannels.load(); }

    juce::AudioProcessorValueTreeState parameters;

    std::array<Program, maxPrograms> programs;
    int numPrograms = 0;
    // Written by program changes and state restores on the host's threads.
    std::atomic<int> currentProgram{0};

    // Written on the audio thread, read by program changes and preparations on the host's threads.
    std::atomic<bool> ignoreNextProgramChange{true};
    std::atomic<bool> resendAllParameters{false};

protected:
    void createFloatParameter(int index, const juce::String& name, float defaultValue, float maximum,
                              const juce::String& unit, bool meta);
    void createFloatParameter_(int index, const juce::String& name, float defaultValue,
                               const juce::AudioParameterFloatAttributes& attributes);
    void createChoicesParameter(int index, const juce::String& name, const juce::StringArray& choices,
                                int defaultIndex);
    void createMeterParameter(const juce::String& name);

    // Parameter links that would move one parameter when another is set hold still while a whole
    // setting is applied; the product lets its links go idle here.
    virtual void holdParameterLinks(bool) {}

    // Owned engine; the product creates it in its constructor and destroys it first in its destructor.
    std::unique_ptr<BaseDsp> dsp;

private:
    // The input parameters by index, as createParameters() registered them, and the host meters.
    std::array<juce::String, maxParameters> parameterNames;
    std::array<std::atomic<float>*, maxParameters> parameterValues{};
    std::array<float, maxParameters> lastParameterValues{};
    std::array<float, maxParameters> parameterDefaults{};
    std::array<juce::RangedAudioParameter*, maxParameters> parameterObjects{};
    int numParameters = 0;
    std::array<juce::RangedAudioParameter*, maxMeterParameters> meterParameters{};
    int numMeterParameters = 0;

    template <typename Sample> void processWithEngine(juce::AudioBuffer<Sample>& buffer);
    template <typename Sample> void processBypassedWithEngine(juce::AudioBuffer<Sample>& buffer);
    bool bufferHoldsPreparedChannels(int numChannels) const noexcept;
    void updatePlayingFlag();
    void appendMissingParameters(juce::XmlElement& root) const;
    void registerParameter(int index, const juce::String& name, float registryDefault);

    Setting defaultSetting() const;
    Setting currentInactiveSetting() const;
    EditSnapshot takeSnapshot() const;
    // Applies a snapshot; true when it changed the current program.
    bool applySnapshot(const EditSnapshot& snapshot);
    void tellHostProgramChanged();
    // The state's own children beside the parameters: the inactive A/B set and the current
    // program with the user preset's name.
    struct ComparisonAndProgram
    {
        std::unique_ptr<juce::XmlElement> comparison;
        std::unique_ptr<juce::XmlElement> program;
    };
    void appendComparisonAndProgram(juce::XmlElement& root) const;
    static ComparisonAndProgram takeComparisonAndProgram(juce::XmlElement& root);
    void restoreComparisonAndProgram(const ComparisonAndProgram& taken);
    void bumpHistoryVersion() noexcept { historyVersion.fetch_add(1); }
    void bumpComparisonVersion() noexcept { comparisonVersion.fetch_add(1); }

    // Guards the history, the comparison and the user preset; never taken on the audio thread.
    juce::CriticalSection editLock;
    EditHistory history;
    int openSteps = 0;
    juce::String openStepName;
    EditSnapshot openStepBefore;
    int activeSlot = 0;
    Setting inactiveSetting;
    bool inactiveSettingKnown = false;
    juce::String userPresetName;
    Setting userPresetValues;
    std::atomic<int> historyVersion{0};
    std::atomic<int> comparisonVersion{0};

    std::atomic<double> preparedSampleRate{0.0};
    std::atomic<int> preparedBlockSize{0};
    std::atomic<int> preparedInputChannels{0};
    std::atomic<int> preparedOutputChannels{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseProcessor)
};
} // namespace QVA
