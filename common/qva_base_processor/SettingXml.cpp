/*
 * Stores a Setting as PARAM children, each holding a parameter's id and its value in the
 * parameter's own units, and reads such children back over a base setting. Reading is strict: the
 * value text must be a complete decimal number or a spelling of NaN or infinity. The number is
 * clamped to the range and snapped to a legal value. A child failing any check is skipped and
 * leaves the base value, and numRead counts the values that were taken.
 */
#include "SettingXml.h"

#include <cmath>
#include <limits>

namespace QVA::SettingXml
{
namespace
{
const juce::String parameterTag{"PARAM"}, idAttribute{"id"}, valueAttribute{"value"};

// Accepts an optional sign, digits with at least one on either side of an optional point, and an
// optional exponent that needs a digit: "1.", ".5" and "-2e3" pass, while ".", "1e" and "1.5dB"
// fail.
bool isDecimalNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto digits = [&p]
    {
        int count = 0;
        for (; juce::CharacterFunctions::isDigit(*p); ++p)
            ++count;
        return count;
    };
    if (*p == '+' || *p == '-')
        ++p;
    auto mantissaDigits = digits();
    if (*p == '.')
    {
        ++p;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (digits() == 0)
            return false;
    }
    // Only the terminator is empty, so any trailing character rejects the text.
    return p.isEmpty();
}
} // namespace

std::optional<double> readNumber(const juce::String& text)
{
    // Surrounding whitespace is allowed, and the NaN and infinity spellings are matched without
    // regard to case.
    const auto trimmed = text.trim();
    const auto lower = trimmed.toLowerCase();
    if (lower == "nan" || lower == "-nan" || lower == "+nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (lower == "-inf" || lower == "-infinity")
        return -std::numeric_limits<double>::infinity();
    if (!isDecimalNumber(trimmed))
        return std::nullopt;
    // Parsed only after the check, because getDoubleValue would read a leading number and ignore
    // trailing text.
    return trimmed.getDoubleValue();
}

std::optional<float> normalisedFromRaw(const juce::RangedAudioParameter& parameter, double raw)
{
    // NaN yields nothing, so read skips it; an infinity is clamped to the nearer end of the range.
    if (std::isnan(raw))
        return std::nullopt;
    const auto& range = parameter.getNormalisableRange();
    const auto limited = static_cast<float>(
        juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), raw));
    // The clamp is done in double before the narrowing to float; snapping then applies the range's
    // interval, so a parameter never receives a value it could not hold.
    return parameter.convertTo0to1(range.snapToLegalValue(limited));
}

void write(juce::XmlElement& parent, const ParameterAccess& parameters, const Setting& setting)
{
    // Values are written in the parameter's own units, so a stored file stays readable when a
    // range keeps its units.
    for (int i = 0; i < std::min(setting.numValues, parameters.getNumInputParameters()); ++i)
    {
        if (auto* parameter = parameters.parameter(i))
        {
            auto* child = parent.createNewChildElement(parameterTag);
            child->setAttribute(idAttribute, parameter->getParameterID());
            child->setAttribute(valueAttribute, static_cast<double>(parameter->convertFrom0to1(
                                                    setting.values[static_cast<size_t>(i)])));
        }
    }
}

ReadResult read(const juce::XmlElement& parent, const ParameterAccess& parameters, const Setting& base,
                const ReadRules& rules)
{
    // Starting from the base makes its numValues the bound on which indices are accepted.
    ReadResult result{base, 0};
    for (auto* child : parent.getChildWithTagNameIterator(parameterTag))
    {
        const auto index = parameters.indexOfParameter(child->getStringAttribute(idAttribute));
        // Unknown ids, indices beyond the base, children without a value and parameters the rules
        // leave out keep the base value.
        if (index < 0 || index >= result.setting.numValues || !child->hasAttribute(valueAttribute) ||
            !rules.parametersRead.test(static_cast<size_t>(index)))
            continue;
        const auto* parameter = parameters.parameter(index);
        const auto number = readNumber(child->getStringAttribute(valueAttribute));
        // Under infinityIsDamage an infinite value is skipped like unreadable text, instead of
        // being clamped to a range end.
        if (parameter == nullptr || !number || (rules.infinityIsDamage && std::isinf(*number)))
            continue;
        if (const auto value = normalisedFromRaw(*parameter, *number))
        {
            result.setting.values[static_cast<size_t>(index)] = *value;
            // Two children with the same id both count, and the later one's value stands.
            ++result.numRead;
        }
    }
    return result;
}
} // namespace QVA::SettingXml
