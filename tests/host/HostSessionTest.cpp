// What a session keeps of the plug-in beyond its parameters, through JUCE's hosting of the built
// VST3: the inactive A/B set and the current program with the user preset's name. JUCE's VST3 host
// saves the plug-in's component state (our blob, followed by the wrapper's own data) as base64
// inside an XML of its own; the helpers below reach our blob inside it.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct HostState
{
    std::unique_ptr<juce::XmlElement> head;
    juce::MemoryBlock component; // our blob, then the wrapper's data

    static HostState of(const juce::MemoryBlock& saved)
    {
        HostState state;
        state.head =
            juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        if (state.head != nullptr)
            if (auto* component = state.head->getChildByName("IComponent"))
                state.component.fromBase64Encoding(component->getAllSubText());
        return state;
    }

    size_t blobSize() const
    {
        return component.getSize() < 9 ? 0 : 9 + juce::ByteOrder::littleEndianInt(component.begin() + 4);
    }

    juce::String xml() const
    {
        const auto size = blobSize();
        if (size == 0 || size > component.getSize())
            return {};
        return juce::String::fromUTF8(component.begin() + 8, static_cast<int>(size - 9));
    }

    // The same host state with our blob's XML replaced, the wrapper's data kept.
    juce::MemoryBlock withXml(const juce::String& text) const
    {
        juce::MemoryBlock replaced;
        juce::MemoryOutputStream out(replaced, false);
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()));
        out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte(0);
        out.write(component.begin() + blobSize(), component.getSize() - blobSize());
        out.flush();

        auto copy = std::make_unique<juce::XmlElement>(*head);
        auto* child = copy->getChildByName("IComponent");
        child->deleteAllTextElements();
        child->addTextElement(replaced.toBase64Encoding());
        juce::MemoryBlock saved;
        juce::AudioProcessor::copyXmlToBinary(*copy, saved);
        return saved;
    }
};

class HostedSession : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto instance = loadBuiltPlugin(PluginFormat::vst3, rate, block);
        if (instance != nullptr)
        {
            instance->prepareToPlay(rate, block);
            // A host plays before it changes programs; the plug-in drops a program change that
            // comes before the first block.
            juce::AudioBuffer<float> buffer(
                std::max(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), block);
            buffer.clear();
            juce::MidiBuffer midi;
            instance->processBlock(buffer, midi);
        }
        return instance;
    }

    static juce::MemoryBlock save(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation(saved);
        return saved;
    }

    static void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& saved)
    {
        instance.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    }

    static juce::AudioProcessorParameter* find(juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName(64) == name)
                return p;
        return nullptr;
    }

    // The ALT child's values by id, as text.
    static std::map<juce::String, juce::String> comparisonOf(const juce::String& xml, juce::String* active)
    {
        std::map<juce::String, juce::String> values;
        if (const auto root = juce::parseXML(xml))
            if (auto* alt = root->getChildByName("ALT"))
            {
                *active = alt->getStringAttribute("active");
                for (auto* child : alt->getChildWithTagNameIterator("PARAM"))
                    values[child->getStringAttribute("id")] = child->getStringAttribute("value");
            }
        return values;
    }
};

TEST_F(HostedSession, TheCurrentProgramSurvivesASessionRoundTrip)
{
    for (int k : {0, 3, 20})
    {
        SCOPED_TRACE(k);
        auto first = load();
        ASSERT_NE(first, nullptr);
        first->setCurrentProgram(k);
        ASSERT_EQ(first->getCurrentProgram(), k);
        const auto saved = save(*first);

        auto second = load();
        ASSERT_NE(second, nullptr);
        second->setCurrentProgram(k == 3 ? 7 : 3);
        restore(*second, saved);
        EXPECT_EQ(second->getCurrentProgram(), k);
    }
}

TEST_F(HostedSession, TheInactiveSetAndTheUserPresetNameSurviveHostsThatKeepTheBlob)
{
    auto first = load();
    ASSERT_NE(first, nullptr);
    find(*first, "Peak Rec")->setValueNotifyingHost(0.62f);
    find(*first, "Mode")->setValueNotifyingHost(1.0f);
    const auto hostState = HostState::of(save(*first));
    const auto xml = hostState.xml();
    ASSERT_TRUE(xml.contains("<ALT active=\"A\">")) << xml;

    // The session as a plug-in with B active would have saved it: the inactive set A, and a
    // user preset applied to B.
    const juce::String inactive =
        "<ALT active=\"B\">"
        "<PARAM id=\"Power\" value=\"1.0\"/><PARAM id=\"Peak Rec\" value=\"0.125\"/>"
        "<PARAM id=\"Gain\" value=\"0.75\"/><PARAM id=\"Mode\" value=\"0.0\"/>"
        "<PARAM id=\"VULevel\" value=\"2.0\"/><PARAM id=\"Ext Sidechain\" value=\"0.0\"/>"
        "<PARAM id=\"Emphasis\" value=\"0.5\"/><PARAM id=\"Cell Select\" value=\"2.0\"/>"
        "<PARAM id=\"Makeup\" value=\"0.375\"/><PARAM id=\"Mix\" value=\"0.5\"/>"
        "</ALT>";
    const auto start = xml.indexOf("<ALT");
    const auto end = xml.indexOf("</OK>");
    ASSERT_TRUE(start > 0 && end > start);
    const auto crafted = xml.substring(0, start) + inactive +
                         "<PROGRAM index=\"4\" preset=\"Vocal take 3\"/>" + xml.substring(end);

    restore(*first, hostState.withXml(crafted));
    auto second = load();
    ASSERT_NE(second, nullptr);
    restore(*second, save(*first));
    const auto kept = HostState::of(save(*second)).xml();

    juce::String active;
    const auto values = comparisonOf(kept, &active);
    EXPECT_EQ(active, "B");
    const std::map<juce::String, juce::String> expected{{"Power", "1.0"},    {"Peak Rec", "0.125"},
                                                        {"Gain", "0.75"},    {"Mode", "0.0"},
                                                        {"VULevel", "2.0"},  {"Ext Sidechain", "0.0"},
                                                        {"Emphasis", "0.5"}, {"Cell Select", "2.0"},
                                                        {"Makeup", "0.375"}, {"Mix", "0.5"}};
    EXPECT_EQ(values, expected) << kept;
    EXPECT_TRUE(kept.contains("<PROGRAM index=\"4\" preset=\"Vocal take 3\"/>")) << kept;
    EXPECT_EQ(second->getCurrentProgram(), 4);

    // The active values are what the host shows.
    EXPECT_FLOAT_EQ(find(*second, "Peak Rec")->getValue(), 0.62f);
    EXPECT_EQ(find(*second, "Mode")->getCurrentValueAsText(), "Limit");
}
} // namespace
