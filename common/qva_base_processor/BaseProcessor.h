#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

#include "EditSession.h"
#include "ParameterAccess.h"
#include "ProgramAccess.h"
#include "Setting.h"
#include "qva_dsp/BaseDsp.h"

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
// factory programs and the state blob; the user's edits live in its edit session. A product declares its
// parameters and programs by overriding createParameters() and createPresets(), and provides an engine behind
// QVA::BaseDsp.
class BaseProcessor : public juce::AudioProcessor, public ParameterAccess, public ProgramAccess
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

    // --- The input parameters by index (ParameterAccess). ---
    int getNumInputParameters() const noexcept override { return numParameters; }
    juce::RangedAudioParameter* parameter(int index) const noexcept override;
    void holdParameterLinks(bool) override {}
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

    // --- The factory programs as the edit session sees them (ProgramAccess). ---
    int getNumFactoryPrograms() const noexcept override { return numPrograms; }
    juce::String getFactoryProgramName(int index) const override;
    Setting getProgramSetting(int programIndex) const override;
    int getCurrentProgramIndex() const noexcept override { return currentProgram.load(); }
    void setCurrentProgramIndex(int index) noexcept override { currentProgram.store(index); }
    void tellHostProgramChanged() override;

    // The user's edits: undo and redo, the A/B comparison, programs and user presets chosen on
    // the panel. It lives as long as the processor, so the history survives closing the panel.
    EditSession& editSession() noexcept { return edits; }
    const EditSession& editSession() const noexcept { return edits; }

    // The format of the last preparation, readable from any thread.
    double getPreparedSampleRate() const noexcept { return preparedSampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize.load(); }
    int getPreparedInputChannels() const noexcept { return preparedInputChannels.load(); }
    int getPreparedOutputChannels() const noexcept { return preparedOutputChannels.load(); }

    juce::AudioProcessorValueTreeState parameters;

    // A factory program (the last one for an index past the end); the product fills the table in
    // createPresets().
    const Program& getProgram(int index) const noexcept;

    // Whether the next program change will be dropped (a host's first one, before any block), and
    // whether the next block forwards every parameter to the engine (after a change of format).
    bool ignoresNextProgramChange() const noexcept { return ignoreNextProgramChange.load(); }
    bool resendsAllParameters() const noexcept { return resendAllParameters.load(); }

protected:
    std::array<Program, maxPrograms> programs;
    int numPrograms = 0;

    void createFloatParameter(int index, const juce::String& name, float defaultValue, float maximum,
                              const juce::String& unit, bool meta);
    void createFloatParameter_(int index, const juce::String& name, float defaultValue,
                               const juce::AudioParameterFloatAttributes& attributes);
    void createChoicesParameter(int index, const juce::String& name, const juce::StringArray& choices,
                                int defaultIndex);
    void createMeterParameter(const juce::String& name);

    // Owned engine; the product creates it in its constructor and destroys it first in its destructor.
    // Null in a panel's model, which only holds the parameters: it prepares nothing and answers
    // every block with silence.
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

    // Written by program changes and state restores on the host's threads.
    std::atomic<int> currentProgram{0};
    // Written on the audio thread, read by program changes and preparations on the host's threads.
    std::atomic<bool> ignoreNextProgramChange{true};
    std::atomic<bool> resendAllParameters{false};

    EditSession edits{*this, *this};

    std::atomic<double> preparedSampleRate{0.0};
    std::atomic<int> preparedBlockSize{0};
    std::atomic<int> preparedInputChannels{0};
    std::atomic<int> preparedOutputChannels{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseProcessor)
};
} // namespace QVA
