/*
 * Checks how the product's parameters turn values into text and text into values, and what the
 * host sees. Parameterised suites feed value-text cases and parse cases through each parameter's
 * getText and getValueForText. Direct tests cover the five-character fixed-point formatter, the
 * texts for NaN and infinities, and the host's parameter list with its names, defaults and
 * categories. A last test checks how a three-entry choice is stored and normalised.
 */
#include "ProcessorTestSupport.h"

#include "OstrelMkIIParameters.h"
#include "qva_base_processor/ParameterTexts.h"

#include "support/ReadableParamNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// One display case: the parameter, a normalised value, and the text that value must show.
struct TextCase
{
    const char* id;
    float normalised;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.id << " " << c.normalised << " shows " << c.text;
}

class ValueTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(ValueTexts, ParameterShowsText)
{
    OstrelMkIIProcessor processor;
    const auto& c = GetParam();
    EXPECT_EQ(parameter(processor, c.id).getText(c.normalised, 0), juce::String(c.text));
}

// Peak Rec, Gain and Mix show 0..1 as 0..100 in five characters, so 1.0 reads 100.0 and 0.25 reads
// 25.00; Emphasis shows 0..1 with two decimals.
INSTANTIATE_TEST_SUITE_P(
    Standard, ValueTexts,
    ::testing::Values(TextCase{"Peak Rec", 0.0f, "0.00"}, TextCase{"Peak Rec", 0.25f, "25.00"},
                      TextCase{"Peak Rec", 0.557951f, "55.80"}, TextCase{"Peak Rec", 1.0f, "100.0"},
                      TextCase{"Peak Rec", 0.098633f, "9.86"}, TextCase{"Gain", 0.579687f, "57.97"},
                      TextCase{"Mix", 0.398224f, "39.82"}, TextCase{"Emphasis", 0.8f, "0.80"},
                      TextCase{"Emphasis", 1.0f, "1.00"}, TextCase{"Emphasis", 0.331623f, "0.33"}),
    ReadableParamName());

// Makeup spans -50 to 30 with 0.5 at 0.0, but not on a straight line: a linear map would put
// 0.333967 at -23.3, where it shows -8.3.
INSTANTIATE_TEST_SUITE_P(Makeup, ValueTexts,
                         ::testing::Values(TextCase{"Makeup", 0.5f, "0.0"}, TextCase{"Makeup", 0.0f, "-50.0"},
                                           TextCase{"Makeup", 1.0f, "30.0"},
                                           TextCase{"Makeup", 0.333967f, "-8.3"},
                                           TextCase{"Makeup", 0.57184f, "3.6"},
                                           TextCase{"Makeup", 0.05f, "-45.0"}),
                         ReadableParamName());

// A choice's normalised value picks an entry: 0.5 on three entries is the middle one.
INSTANTIATE_TEST_SUITE_P(Choices, ValueTexts,
                         ::testing::Values(TextCase{"Power", 0.0f, "Off"}, TextCase{"Power", 1.0f, "On"},
                                           TextCase{"Mode", 1.0f, "Limit"},
                                           TextCase{"VULevel", 0.5f, "GainRed"},
                                           TextCase{"VULevel", 1.0f, "Output"},
                                           TextCase{"Cell Select", 0.5f, "Cell B"},
                                           TextCase{"Ext Sidechain", 0.0f, "Off"}),
                         ReadableParamName());

struct ParseCase
{
    const char* id;
    const char* text;
    float normalised;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.id << " '" << c.text << "' gives " << c.normalised;
}

class TextParsers : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(TextParsers, EnteredTextSetsValue)
{
    OstrelMkIIProcessor processor;
    const auto& c = GetParam();
    // The tolerance is 1e-6 in normalised units.
    EXPECT_NEAR(parameter(processor, c.id).getValueForText(c.text), c.normalised, 1.0e-6f) << c.text;
}

// Entered text is limited to the range (150 gives 1, -5 gives 0), and trailing words and leading
// spaces are accepted. Text with no number gives 0 for Peak Rec but 0.5, the 0.0 point, for
// Makeup.
INSTANTIATE_TEST_SUITE_P(
    All, TextParsers,
    ::testing::Values(ParseCase{"Peak Rec", "150", 1.0f}, ParseCase{"Peak Rec", "-5", 0.0f},
                      ParseCase{"Peak Rec", "loud", 0.0f}, ParseCase{"Peak Rec", "62.5 percent", 0.625f},
                      ParseCase{"Peak Rec", "  12.5", 0.125f}, ParseCase{"Peak Rec", "nan", 0.0f},
                      ParseCase{"Emphasis", "0.33", 0.33f}, ParseCase{"Makeup", "-8.3", 0.334f},
                      ParseCase{"Makeup", "-60", 0.0f}, ParseCase{"Makeup", "40", 1.0f},
                      ParseCase{"Makeup", "0", 0.5f}, ParseCase{"Makeup", "25 dB", 0.95f},
                      ParseCase{"Makeup", "-45", 0.05f}, ParseCase{"Makeup", "nan", 0.5f}),
    ReadableParamName());

TEST(FixedPointText, CutsToFiveCharacters)
{
    using QVA::ParameterTexts::fixedPointText;
    // Scaled integers with a given number of decimals, cut to five characters: 100000 at two
    // decimals would be 1000.00 and keeps only 1000.
    EXPECT_EQ(fixedPointText(100000, 2), "1000.");
    EXPECT_EQ(fixedPointText(5, 2), "0.05");
    EXPECT_EQ(fixedPointText(-5, 2), "-0.05");
    // The minus sign counts towards the five characters: -50.0.
    EXPECT_EQ(fixedPointText(-500, 1), "-50.0");
    // standardValueText scales 0.5 by 100 and appends the suffix after the five characters.
    EXPECT_EQ(QVA::ParameterTexts::standardValueText(0.5f, 100.0f, "%"), "50.00%");
}

TEST(ValueTextsOfNonNumbers, AreDefined)
{
    // A host may ask for the text of any float; NaN has a text of its own, infinities show the ends.
    using QVA::ParameterTexts::standardValueText;
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(standardValueText(nan, 100.0f, {}), "--");
    EXPECT_EQ(standardValueText(inf, 100.0f, {}), "100.0");
    EXPECT_EQ(standardValueText(-inf, 100.0f, {}), "0.00");
    // A huge finite value is still cut to five characters.
    EXPECT_EQ(standardValueText(1.0e30f, 100.0f, {}).length(), 5);
    EXPECT_EQ(OstrelMkIIParameters::makeupValueText(nan), "--");
    EXPECT_EQ(OstrelMkIIParameters::makeupValueText(inf), "30.0");

    OstrelMkIIProcessor processor;
    // Every continuous parameter shows NaN as --.
    for (auto* id : {"Peak Rec", "Gain", "Emphasis", "Mix", "Makeup"})
        EXPECT_EQ(parameter(processor, id).getText(nan, 0), "--") << id;
}

TEST(ProductParameters, HostSeesMeterFirstThenTenInputsWithDefaults)
{
    OstrelMkIIProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ(all.size(), 11);

    const char* expectedNames[] = {"Gain Reduction", "Power",    "Peak Rec",    "Gain",   "Mode", "VULevel",
                                   "Ext Sidechain",  "Emphasis", "Cell Select", "Makeup", "Mix"};
    // Null for the meter, whose text is not checked; the others are the default texts.
    const char* expectedTexts[] = {nullptr, "On",   "0.00",   "25.00", "Compress", "GainRed",
                                   "Off",   "0.80", "Cell A", "0.0",   "100.0"};
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(all[i]->getName(100), juce::String(expectedNames[i]));
        EXPECT_TRUE(all[i]->getLabel().isEmpty());
        if (expectedTexts[i] != nullptr)
            EXPECT_EQ(all[i]->getCurrentValueAsText(), juce::String(expectedTexts[i])) << expectedNames[i];
    }

    // Index 0 is the meter, marked as a compressor or limiter gain-reduction meter.
    EXPECT_EQ(all[0]->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    // Gain and Makeup, which the link moves together, report themselves as meta parameters; Peak
    // Rec does not.
    EXPECT_TRUE(processor.parameters.getParameter("Gain")->isMetaParameter());
    EXPECT_TRUE(processor.parameters.getParameter("Makeup")->isMetaParameter());
    EXPECT_FALSE(processor.parameters.getParameter("Peak Rec")->isMetaParameter());

    ASSERT_EQ(processor.getNumInputParameters(), 10);
    // Stored defaults: choices as an index, continuous parameters as 0..1.
    const float registryDefaults[] = {1, 0, 0.25f, 0, 1, 0, 0.8f, 0, 0.5f, 1};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(processor.parameterId(i), expectedNames[i + 1]);
        // Both the last forwarded value and the stored value start at the defaults.
        EXPECT_FLOAT_EQ(processor.lastForwardedValue(i), registryDefaults[i]);
        EXPECT_FLOAT_EQ(processor.storedValue(i), registryDefaults[i]);
    }
    EXPECT_EQ(processor.getNumMeterParameters(), 1);
}

TEST(ProductParameters, ChoiceWithThreeEntriesStoresIndexAndNormalisesByTwo)
{
    OstrelMkIIProcessor processor;
    // VULevel's default index of 1 in 0..2 normalises to 0.5.
    EXPECT_FLOAT_EQ(parameter(processor, "VULevel").getValue(), 0.5f);
    setRaw(processor, "Cell Select", 2.0f);
    EXPECT_FLOAT_EQ(processor.parameters.getRawParameterValue("Cell Select")->load(), 2.0f);
    // Raw index 2, the last of three, normalises to 1.0.
    EXPECT_FLOAT_EQ(parameter(processor, "Cell Select").getValue(), 1.0f);
}
} // namespace
