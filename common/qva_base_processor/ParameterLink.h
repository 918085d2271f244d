#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Couples two parameters of a container: while enabled, moving one moves the other by the same
// normalised amount (mode 1), by the opposite amount (mode 2) or to the same value (other modes).
//
// A parameter calls its listeners while holding its own lock, and moving the other parameter takes
// that one's lock. If two threads did this from opposite ends they could each wait for the other's
// lock, so only the message thread moves the other parameter at once. A change arriving on any other
// thread (host automation on the audio thread) only records the move, with atomics, and the message
// thread applies it through applyPendingMoves(): the editor does so on its timer, since the link is
// only ever enabled from the editor.
class ParameterLink : public juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterLink(juce::AudioProcessorValueTreeState& container, const juce::String& firstParameterID,
                  const juce::String& secondParameterID, int linkMode);
    ~ParameterLink() override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // Applies the moves recorded on other threads. Message thread only.
    void applyPendingMoves();

    std::atomic<bool> busy{false};
    std::atomic<bool> enabled{false};

private:
    // A move of one parameter waiting for the message thread: the summed amounts of modes 1 and 2,
    // or the value to take in the other modes.
    struct PendingMove
    {
        std::atomic<float> amount{0.0f};
        std::atomic<float> value{0.0f};
        std::atomic<bool> waiting{false};
    };

    void move(juce::RangedAudioParameter& other, float amount, float value);
    static bool mayMoveNow();

    juce::AudioProcessorValueTreeState& state;
    juce::String firstID;
    juce::String secondID;
    std::atomic<float> firstValue{0.0f};
    std::atomic<float> secondValue{0.0f};
    PendingMove firstMove, secondMove;
    int mode = 0;

    JUCE_DECLARE_NON_COPYABLE(ParameterLink)
};
