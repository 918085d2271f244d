/*
 * Couples two container parameters by listening to both and recording each one's last normalised
 * value. parameterChanged measures the change against that record and either moves the other
 * parameter at once or queues the move in a PendingMove for applyPendingMoves. While move runs,
 * busy is set, so the listener call that moving the other parameter triggers only updates its
 * record and does not move the first back.
 */
#include "ParameterLink.h"

ParameterLink::ParameterLink(juce::AudioProcessorValueTreeState& container,
                             const juce::String& firstParameterID, const juce::String& secondParameterID,
                             int linkMode)
    : state(container), firstID(firstParameterID), secondID(secondParameterID), mode(linkMode)
{
    state.addParameterListener(firstID, this);
    state.addParameterListener(secondID, this);
    // Starting from the real values makes the first change measure from where the parameter stood;
    // a missing parameter leaves 0.
    if (auto* first = state.getParameter(firstID))
        firstValue = first->getValue();
    if (auto* second = state.getParameter(secondID))
        secondValue = second->getValue();
}

ParameterLink::~ParameterLink()
{
    state.removeParameterListener(firstID, this);
    state.removeParameterListener(secondID, this);
}

bool ParameterLink::mayMoveNow()
{
    // Without a message manager there is no other thread to hand the move to.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Also true when no message manager exists.
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

void ParameterLink::parameterChanged(const juce::String& parameterID, float newValue)
{
    const bool changedIsFirst = parameterID == firstID;
    auto* changed = state.getParameter(changedIsFirst ? firstID : secondID);
    auto* other = state.getParameter(changedIsFirst ? secondID : firstID);
    if (changed == nullptr || other == nullptr)
        return;

    // The container reports values in the parameter's own range, so it is normalised before
    // comparing with the record.
    const auto normalised = changed->convertTo0to1(newValue);
    auto& slot = changedIsFirst ? firstValue : secondValue;
    // Recording the value even when not moving means a later move measures from the up-to-date
    // value.
    if (busy || !enabled)
    {
        slot = normalised;
        return;
    }

    // The exchange stores the new value and returns the old one in a single step: a record of 0.40
    // and a new value of 0.55 give 0.15.
    const auto amount = normalised - slot.exchange(normalised);
    if (mayMoveNow())
    {
        move(*other, amount, normalised);
        return;
    }

    // A change of the first parameter queues a move of the second, and the reverse; amounts add
    // up, and the latest value wins.
    auto& pending = changedIsFirst ? secondMove : firstMove;
    pending.amount.fetch_add(amount);
    pending.value = normalised;
    pending.waiting = true;
}

void ParameterLink::applyPendingMoves()
{
    const auto apply = [this](PendingMove& pending, const juce::String& id)
    {
        // The flag is cleared before the amount is read, so a move recorded meanwhile sets it
        // again and is applied on the next call.
        if (!pending.waiting.exchange(false))
            return;
        const auto amount = pending.amount.exchange(0.0f);
        if (auto* parameter = state.getParameter(id))
            move(*parameter, amount, pending.value);
    };
    apply(firstMove, firstID);
    apply(secondMove, secondID);
}

void ParameterLink::move(juce::RangedAudioParameter& other, float amount, float value)
{
    // Restoring the previous flag afterwards, instead of clearing it, keeps an enclosing move's
    // busy state intact.
    const auto wasBusy = busy.exchange(true);
    const auto current = other.getValue();
    // For a current 0.70 and an amount 0.15, mode 1 gives 0.85, mode 2 gives 0.55 and other modes
    // take the changed parameter's value.
    const auto unlimited = mode == 2 ? current - amount : mode == 1 ? current + amount : value;
    // Hosts expect normalised values in 0..1, so the target is limited before anyone hears of it.
    const auto target = juce::jlimit(0.0f, 1.0f, unlimited);
    other.beginChangeGesture();
    other.setValue(target);
    other.sendValueChangedMessageToListeners(target);
    other.endChangeGesture();
    busy = wasBusy;
}
