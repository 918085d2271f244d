/*
 * Builds the common half of ParameterAccess on the implementer's parameter count and parameter():
 * lookup by id, capturing current or default values into a Setting, snapping a value to what a
 * parameter can hold, and applying a whole Setting. applySetting calls applyValue for each index,
 * and applyValue calls limitValue, so every value reaches the host already snapped.
 */
#include "ParameterAccess.h"

#include <cmath>

namespace QVA
{
// A linear search that skips empty slots; with duplicate ids the lowest index wins.
int ParameterAccess::indexOfParameter(const juce::String& id) const
{
    for (int i = 0; i < getNumInputParameters(); ++i)
        if (auto* p = parameter(i); p != nullptr && p->getParameterID() == id)
            return i;
    return -1;
}

Setting ParameterAccess::captureSetting() const
{
    // A slot whose parameter is nullptr keeps the zero that values{} starts with.
    Setting setting;
    setting.numValues = getNumInputParameters();
    for (int i = 0; i < setting.numValues; ++i)
        if (auto* p = parameter(i))
            setting.values[static_cast<size_t>(i)] = p->getValue();
    return setting;
}

Setting ParameterAccess::defaultSetting() const
{
    Setting setting;
    setting.numValues = getNumInputParameters();
    for (int i = 0; i < setting.numValues; ++i)
        if (auto* p = parameter(i))
            setting.values[static_cast<size_t>(i)] = p->getDefaultValue();
    return setting;
}

float ParameterAccess::limitValue(int index, float value) const
{
    auto* p = parameter(index);
    if (p == nullptr || std::isnan(value))
        return value;
    // Limiting first and then converting out and back snaps to a legal value, e.g. 1.3 becomes 1.0
    // and then the parameter's top value.
    return p->convertTo0to1(p->convertFrom0to1(juce::jlimit(0.0f, 1.0f, value)));
}

void ParameterAccess::applyValue(int index, float value)
{
    auto* p = parameter(index);
    const auto target = limitValue(index, value);
    // Comparing with the limited target means a value the parameter already holds sends no
    // gesture.
    if (p == nullptr || std::isnan(target) || p->getValue() == target)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(target);
    p->endChangeGesture();
}

void ParameterAccess::applySetting(const Setting& setting)
{
    // Held before the first value, so no link can move a later parameter off the value this
    // setting gives it.
    holdParameterLinks(true);
    // The shorter count wins: a short setting leaves the remaining parameters untouched.
    for (int i = 0; i < std::min(setting.numValues, getNumInputParameters()); ++i)
        applyValue(i, setting.values[static_cast<size_t>(i)]);
    holdParameterLinks(false);
}
} // namespace QVA
