/*
 * Exercises the processor's saved-state blob: the exact bytes of a fresh save, repeatable saves,
 * round trips between instances, and how restore treats rejected envelopes, odd or damaged XML,
 * infinities, NaN and unknown children. The support helpers build and read a blob as an eight-byte
 * header (magic, then a little-endian length) followed by the XML text and a zero byte, so each
 * test can forge or inspect any part of it. The StateBlob tests call the envelope parser, its
 * depth counter and its UTF-8 check directly, without a processor.
 */
#include "ProcessorTestSupport.h"
#include "StateBlobTestSupport.h"

#include "qva_base_processor/StateBlob.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Reads every parameter back in its own units by mapping its normalised value through the
// parameter's range, in getParameters order; every parameter is expected to be a
// RangedAudioParameter. Comparing two such vectors checks all values at once.
std::vector<float> rawValues(QVA::BaseProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back(dynamic_cast<juce::RangedAudioParameter*>(p)->convertFrom0to1(p->getValue()));
    return values;
}

// The exact text a freshly built processor saves: the XML declaration and one space, then PARAM
// children sorted by id, then the ALT block listing ten of them in another order with no Gain
// Reduction entry, then the PROGRAM child. Values are in each parameter's own units, and the
// Emphasis value is the float 0.8 written at double precision.
const char* const freshXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK>"
                             "<PARAM id=\"Cell Select\" value=\"0.0\"/>"
                             "<PARAM id=\"Emphasis\" value=\"0.800000011920929\"/>"
                             "<PARAM id=\"Ext Sidechain\" value=\"0.0\"/>"
                             "<PARAM id=\"Gain\" value=\"0.25\"/>"
                             "<PARAM id=\"Gain Reduction\" value=\"0.0\"/>"
                             "<PARAM id=\"Makeup\" value=\"0.5\"/>"
                             "<PARAM id=\"Mix\" value=\"1.0\"/>"
                             "<PARAM id=\"Mode\" value=\"0.0\"/>"
                             "<PARAM id=\"Peak Rec\" value=\"0.0\"/>"
                             "<PARAM id=\"Power\" value=\"1.0\"/>"
                             "<PARAM id=\"VULevel\" value=\"1.0\"/>"
                             "<ALT active=\"A\">"
                             "<PARAM id=\"Power\" value=\"1.0\"/>"
                             "<PARAM id=\"Peak Rec\" value=\"0.0\"/>"
                             "<PARAM id=\"Gain\" value=\"0.25\"/>"
                             "<PARAM id=\"Mode\" value=\"0.0\"/>"
                             "<PARAM id=\"VULevel\" value=\"1.0\"/>"
                             "<PARAM id=\"Ext Sidechain\" value=\"0.0\"/>"
                             "<PARAM id=\"Emphasis\" value=\"0.800000011920929\"/>"
                             "<PARAM id=\"Cell Select\" value=\"0.0\"/>"
                             "<PARAM id=\"Makeup\" value=\"0.5\"/>"
                             "<PARAM id=\"Mix\" value=\"1.0\"/>"
                             "</ALT>"
                             "<PROGRAM index=\"0\"/>"
                             "</OK>";

TEST(State, FreshBlobHasMagicLengthOrderedChildrenAndTrailingZero)
{
    OstrelMkIIProcessor processor;
    const auto blob = saveState(processor);
    const auto* bytes = static_cast<const unsigned char*>(blob.getData());
    // A blob must hold more than the 8 header bytes plus the trailing zero, or the reads below
    // would run past its end.
    ASSERT_GT(blob.getSize(), 9u);
    EXPECT_EQ(juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), 4), "VC2!");
    // The length field counts only the XML text: total size minus the 8 header bytes minus the
    // trailing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    EXPECT_EQ(xmlTextOf(blob), freshXml);
}

TEST(State, UnchangedProcessorSavesIdenticalBlobs)
{
    OstrelMkIIProcessor processor;
    // A changed value makes sure that two saves with nothing in between still give identical
    // bytes, not just for the defaults.
    setRaw(processor, "Gain", 0.7f);
    EXPECT_EQ(saveState(processor), saveState(processor));
}

TEST(State, RoundTripIntoASecondInstanceKeepsEveryValueAndTheProgram)
{
    OstrelMkIIProcessor source;
    source.setCurrentProgram(0);
    // Program 12 in the source and 7 in the target make the restored program visible, since
    // restore must move the target from 7 to 12.
    source.setCurrentProgram(12);
    setRaw(source, "Peak Rec", 0.62f);
    setRaw(source, "Mode", 1.0f);
    setRaw(source, "Cell Select", 2.0f);
    setRaw(source, "Makeup", 0.333967f);

    OstrelMkIIProcessor target;
    target.setCurrentProgram(0);
    target.setCurrentProgram(7);
    restore(target, saveState(source));
    EXPECT_EQ(rawValues(target), rawValues(source));
    EXPECT_EQ(target.getCurrentProgram(), 12);
    // Re-saving the target must reproduce the source's bytes, so nothing is lost or reordered in
    // the round trip.
    EXPECT_EQ(saveState(target), saveState(source));

    // A state from before the program travelled with it leaves the program alone.
    target.setCurrentProgram(7);
    restore(target, blobFromXml("<OK><PARAM id=\"Gain\" value=\"0.4\"/></OK>"));
    EXPECT_EQ(target.getCurrentProgram(), 7);
}

TEST(State, RejectedBlobsChangeNothing)
{
    OstrelMkIIProcessor processor;
    setRaw(processor, "Gain", 0.6f);
    const auto before = saveState(processor);

    OstrelMkIIProcessor other;
    setRaw(other, "Gain", 0.1f);
    const auto valid = saveState(other);

    // Copies the valid blob and overwrites bytes 4 to 7 with the given length in little-endian
    // order; -5, for example, becomes the bytes FB FF FF FF.
    auto withLength = [&](juce::int32 length)
    {
        auto blob = valid;
        auto* field = static_cast<char*>(blob.getData()) + 4;
        const auto le = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(length));
        std::memcpy(field, &le, 4);
        return blob;
    };
    // Copies the valid blob with only its first magic byte replaced.
    auto withMagic = [&](char first)
    {
        auto blob = valid;
        static_cast<char*>(blob.getData())[0] = first;
        return blob;
    };

    // Each entry must be refused as a whole. The eight-byte case is a header with no text, the
    // empty string gives a zero length followed by just the trailing zero, and the rest differ
    // from a good blob in magic, length, root name, XML syntax, encoding or a DTD entity.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> rejected{
        {"eight bytes", juce::MemoryBlock(valid.getData(), 8)},
        {"other magic", withMagic('X')},
        {"zero length", withLength(0)},
        {"negative length", withLength(-5)},
        {"immediate zero byte", blobFromXml(juce::String())},
        {"malformed xml", blobFromXml("<OK><PARAM id=\"Gain\" value=\"0.1\"")},
        {"other root", blobFromXml("<STATE><PARAM id=\"Gain\" value=\"0.1\"/></STATE>")},
        {"not utf-8", blobFromXml(juce::String("<OK><PARAM id=\"Gain\" value=\"0.1\"/></OK>"))},
        {"entity declaration",
         blobFromXml("<!DOCTYPE OK [<!ENTITY a \"0.1\">]><OK><PARAM id=\"Gain\" value=\"&a;\"/></OK>")},
    };
    // The pair is copied on each pass, so the patch below changes a copy and not the const list.
    for (auto [name, blob] : rejected)
    {
        // The bad byte is written into the finished blob: offset 20 is 12 bytes into the XML text,
        // inside the first PARAM tag, and 0xc0 never occurs in valid UTF-8.
        if (juce::String(name) == "not utf-8")
            static_cast<unsigned char*>(blob.getData())[20] = 0xc0;
        restore(processor, blob);
        // Comparing the whole saved blob checks every parameter, the ALT block and the program at
        // once.
        EXPECT_EQ(saveState(processor), before) << name;
    }
}

TEST(State, LengthBeyondTheBlobReadsWhatIsThere)
{
    OstrelMkIIProcessor processor;
    auto blob = blobFromXml("<OK><PARAM id=\"Gain\" value=\"0.75\"/></OK>");
    // A length of 0x7fffffff lies far beyond the blob's real size; restore is expected to read the
    // XML actually present instead of refusing, so Gain ends at 0.75.
    const juce::uint32 huge = juce::ByteOrder::swapIfBigEndian(0x7fffffffu);
    std::memcpy(static_cast<char*>(blob.getData()) + 4, &huge, 4);
    restore(processor, blob);
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 0.75f);
}

TEST(State, RestoreRulesForRootCaseMissingUnknownAndOutOfRangeChildren)
{
    OstrelMkIIProcessor processor;
    setRaw(processor, "Mix", 0.3f);
    // A lower-case root, values beyond each range, a PARAM without a value, an unknown id, a known
    // id under another tag and values that are no number; Mix is left out.
    restore(processor, blobFromXml("<ok>"
                                   "<PARAM id=\"Mode\" value=\"2\"/>"
                                   "<PARAM id=\"Gain\" value=\"1.5\"/>"
                                   "<PARAM id=\"Peak Rec\" value=\"-3\"/>"
                                   "<PARAM id=\"Emphasis\"/>"
                                   "<PARAM id=\"Future Knob\" value=\"0.7\"/>"
                                   "<OTHER id=\"Cell Select\" value=\"1\"/>"
                                   "<PARAM id=\"Makeup\" value=\"nan\"/>"
                                   "<PARAM id=\"Power\" value=\"inf\"/>"
                                   "</ok>"));

    // Mode 2 lies beyond the top of its range and is limited to its last choice.
    EXPECT_EQ(parameter(processor, "Mode").getCurrentValueAsText(), "Limit");
    // Gain 1.5 and Peak Rec -3 are limited to normalised 1 and 0.
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 1.0f);
    EXPECT_FLOAT_EQ(parameter(processor, "Peak Rec").getValue(), 0.0f);
    EXPECT_FLOAT_EQ(parameter(processor, "Emphasis").getValue(), 0.8f) << "no value: the default";
    EXPECT_EQ(parameter(processor, "Cell Select").getCurrentValueAsText(), "Cell B")
        << "any tag with a known id";
    EXPECT_FLOAT_EQ(parameter(processor, "Mix").getValue(), 0.3f) << "missing child keeps the value";
    EXPECT_FLOAT_EQ(parameter(processor, "Makeup").getValue(), 0.5f)
        << "a value that is no number is ignored";
    // inf is limited like any out-of-range number, giving the top of Power's range.
    EXPECT_EQ(parameter(processor, "Power").getCurrentValueAsText(), "On");

    const auto saved = xmlTextOf(saveState(processor));
    // The unknown child is kept and written back as it came.
    EXPECT_TRUE(saved.contains("<PARAM id=\"Future Knob\" value=\"0.7\"/>")) << saved;
    EXPECT_GT(saved.indexOf("id=\"Mix\""), saved.indexOf("id=\"Future Knob\""))
        << "missing children come last";
    // The root keeps the case it was restored with.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ok>")) << saved;
}

TEST(State, InfinitiesAreLimitedNaNIsDroppedAndUnknownChildrenSurviveWhateverTheirValue)
{
    OstrelMkIIProcessor processor;
    setRaw(processor, "Makeup", 0.2f);
    // Unlike a value that is no number, infinities are limited to the ends of the range, while NaN
    // leaves the parameter as it was.
    restore(processor, blobFromXml("<OK>"
                                   "<PARAM id=\"Gain\" value=\"inf\"/>"
                                   "<PARAM id=\"Peak Rec\" value=\"-inf\"/>"
                                   "<PARAM id=\"Cell Select\" value=\"inf\"/>"
                                   "<PARAM id=\"Makeup\" value=\"nan\"/>"
                                   "<PARAM id=\"Future Knob\" value=\"nan\"/>"
                                   "<PARAM id=\"Older Knob\" value=\"-inf\"/>"
                                   "</OK>"));
    EXPECT_FLOAT_EQ(parameter(processor, "Gain").getValue(), 1.0f) << "+inf is the maximum";
    EXPECT_FLOAT_EQ(parameter(processor, "Peak Rec").getValue(), 0.0f) << "-inf is the minimum";
    EXPECT_EQ(parameter(processor, "Cell Select").getCurrentValueAsText(), "Cell C");
    EXPECT_FLOAT_EQ(parameter(processor, "Makeup").getValue(), 0.2f) << "NaN keeps the current value";

    const auto saved = xmlTextOf(saveState(processor));
    // Saved values are in each parameter's own units: Gain's top is 1.0 and Cell Select's is 2.0.
    EXPECT_TRUE(saved.contains("<PARAM id=\"Gain\" value=\"1.0\"/>")) << saved;
    EXPECT_TRUE(saved.contains("<PARAM id=\"Cell Select\" value=\"2.0\"/>")) << saved;
    // Unknown children keep even NaN and -inf values verbatim.
    EXPECT_TRUE(saved.contains("<PARAM id=\"Future Knob\" value=\"nan\"/>")) << saved;
    EXPECT_TRUE(saved.contains("<PARAM id=\"Older Knob\" value=\"-inf\"/>")) << saved;
}

TEST(State, ChildrenForUnmentionedParametersAreAppendedInAscendingIdOrder)
{
    OstrelMkIIProcessor processor;
    // Only Peak Rec is named, so every other parameter is missing from the restored blob.
    restore(processor, blobFromXml("<OK><PARAM id=\"Peak Rec\" value=\"0.4\"/></OK>"));
    // The raw pointer is handed to a unique_ptr on the next line, so it is freed even when the
    // ASSERT below returns early.
    auto* root = juce::parseXML(xmlTextOf(saveState(processor))).release();
    std::unique_ptr<juce::XmlElement> owner(root);
    ASSERT_NE(root, nullptr);
    juce::StringArray ids;
    for (auto* child : root->getChildIterator())
        ids.add(child->getTagName() + " " + child->getStringAttribute("id"));
    // The restored child stays first, the missing parameters follow sorted by id, and ALT and
    // PROGRAM, which have no id attribute, come last with a bare trailing space.
    EXPECT_EQ(ids, juce::StringArray({"PARAM Peak Rec", "PARAM Cell Select", "PARAM Emphasis",
                                      "PARAM Ext Sidechain", "PARAM Gain", "PARAM Gain Reduction",
                                      "PARAM Makeup", "PARAM Mix", "PARAM Mode", "PARAM Power",
                                      "PARAM VULevel", "ALT ", "PROGRAM "}));

    // The same restore in another instance saves the same bytes.
    OstrelMkIIProcessor other;
    restore(other, blobFromXml("<OK><PARAM id=\"Peak Rec\" value=\"0.4\"/></OK>"));
    // Equal bytes show that the appended order depends only on the blob, not on the instance.
    EXPECT_EQ(saveState(other), saveState(processor));
}

// Thousands of corrupted blobs: truncations, flipped bytes, length fields and XML edits. None may
// crash, read outside the blob (the sanitizer build checks) or leave a parameter out of range.
TEST(State, CorruptedBlobsNeverCrashOrLeaveParametersOutOfRange)
{
    OstrelMkIIProcessor source;
    setRaw(source, "Gain", 0.42f);
    setRaw(source, "Cell Select", 1.0f);
    const auto valid = saveState(source);
    const auto xml = xmlTextOf(valid);

    OstrelMkIIProcessor processor;
    // A fixed seed makes every run try the same blobs.
    std::mt19937 random(20261210);
    // Returns an index from 0 to n-1; an n of 0 is treated as 1, so an empty range gives 0 instead
    // of a division by zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % std::max<size_t>(n, 1)); };

    const juce::StringArray xmlEdits{"<",
                                     ">",
                                     "\"",
                                     "/>",
                                     "value=\"1e39\"",
                                     "value=\"-1e39\"",
                                     "value=\"\"",
                                     "&amp;",
                                     "&#0;",
                                     "<OK>",
                                     "id=\"Mode\"",
                                     "value=\"9\"",
                                     "<!--",
                                     "]]>",
                                     "\xc3\xa9",
                                     "PARAM",
                                     " "};

    int parsed = 0;
    for (int trial = 0; trial < 4000; ++trial)
    {
        juce::MemoryBlock blob;
        // The four kinds of damage take turns, 1000 trials each.
        switch (trial % 4)
        {
        case 0:
            // Truncates to between 0 and size-1 bytes, never the whole blob.
            blob = juce::MemoryBlock(valid.getData(), pick(valid.getSize()));
            break;
        case 1:
            blob = valid;
            // Flips 1 to 8 single bits, each at a random byte and bit position.
            for (int flips = 1 + static_cast<int>(pick(8)); flips > 0; --flips)
                static_cast<unsigned char*>(blob.getData())[pick(blob.getSize())] ^=
                    static_cast<unsigned char>(1u << pick(8));
            break;
        case 2:
        {
            blob = valid;
            // Eight length values: negative, zero, tiny, eight, both int32 extremes, one less than
            // the true XML length, and a random one below 100000.
            const juce::int32 lengths[] = {-1,
                                           0,
                                           1,
                                           8,
                                           std::numeric_limits<juce::int32>::max(),
                                           std::numeric_limits<juce::int32>::min(),
                                           static_cast<juce::int32>(valid.getSize()) - 10,
                                           static_cast<juce::int32>(pick(100000))};
            const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(lengths[pick(8)]));
            std::memcpy(static_cast<char*>(blob.getData()) + 4, &length, 4);
            // Resizes to 1 to size+16 bytes, so the blob may end before or after the text the
            // length names; new bytes are zeroed.
            blob.setSize(pick(valid.getSize() + 16) + 1, true);
            break;
        }
        default:
        {
            auto edited = xml;
            // Replaces 0 to 11 characters at a random position with one snippet; a cut past the
            // end just drops the tail.
            const auto at = static_cast<int>(pick(static_cast<size_t>(edited.length())));
            edited = edited.substring(0, at) +
                     xmlEdits[static_cast<int>(pick(static_cast<size_t>(xmlEdits.size())))] +
                     edited.substring(at + static_cast<int>(pick(12)));
            blob = blobFromXml(edited);
            break;
        }
        }
        // Counted apart from restore to show how many corrupted blobs get through the envelope to
        // the XML handling.
        if (QVA::StateBlob::parse(blob.getData(), static_cast<int>(blob.getSize())) != nullptr)
            ++parsed;
        restore(processor, blob);

        for (auto* p : processor.getParameters())
        {
            const auto value = p->getValue();
            // Every parameter's normalised value must stay within 0..1, whatever the blob held.
            ASSERT_TRUE(value >= 0.0f && value <= 1.0f)
                << "trial " << trial << ": " << p->getName(64) << " = " << value;
        }
    }
    // 400 is a tenth of the 4000 trials.
    EXPECT_GT(parsed, 400) << "enough corrupted blobs must get past the envelope to exercise the restore";
}

TEST(StateBlob, DeepNestingIsRejectedBeforeParsing)
{
    std::string deep;
    // 100000 opening tags and no closing tags.
    for (int i = 0; i < 100000; ++i)
        deep += "<OK>";
    const auto blob = blobFromXml(juce::String(deep));
    EXPECT_EQ(QVA::StateBlob::parse(blob.getData(), static_cast<int>(blob.getSize())), nullptr);
    // The small example nests b and c inside a, so its depth is 2; 24 is its length in bytes.
    EXPECT_EQ(QVA::StateBlob::elementDepth("<a><b/><c x=\"1\"></c></a>", 24), 2);
}

TEST(StateBlob, DepthCountsOnlyRealTags)
{
    // Angle brackets inside quoted attribute values, comments, CDATA sections and processing
    // instructions are not tags; the root counts as depth 1, so three nested elements give 3.
    const std::pair<std::string, int> cases[] = {
        {"<a><b/><c x=\"1\"></c></a>", 2},
        {"<a note=\"x>y\"><b note='<c>'/></a>", 2},
        {"<a><!-- <b><c><d> --><e/></a>", 2},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<?xml version=\"1.0\"?> <a><?pi <b>?></a>", 1},
        {"<a><b><c></c></b></a>", 3},
    };
    for (const auto& [text, depth] : cases)
        EXPECT_EQ(QVA::StateBlob::elementDepth(text.data(), text.size()), depth) << text;

    // Valid blobs whose attribute values or comments hold many angle brackets are accepted, and
    // one nesting level more than the limit is not.
    juce::String brackets = "<OK>", comment = "<OK><!--", nested;
    for (int i = 0; i < 40; ++i)
    {
        brackets << "<PARAM id=\"Note " << i << "\" value=\"1\" text=\"a>b\"/>";
        comment << "<x>";
    }
    brackets << "</OK>";
    comment << "--><PARAM id=\"Gain\" value=\"0.3\"/></OK>";
    for (const auto& text : {brackets, comment})
    {
        const auto blob = blobFromXml(text);
        EXPECT_NE(QVA::StateBlob::parse(blob.getData(), static_cast<int>(blob.getSize())), nullptr) << text;
    }
    // Exactly maxElementDepth nested roots must parse and one level more must not, so the limit is
    // inclusive.
    for (const int depth : {QVA::StateBlob::maxElementDepth, QVA::StateBlob::maxElementDepth + 1})
    {
        juce::String text;
        for (int i = 0; i < depth; ++i)
            text << "<OK>";
        for (int i = 0; i < depth; ++i)
            text << "</OK>";
        const auto blob = blobFromXml(text);
        EXPECT_EQ(QVA::StateBlob::parse(blob.getData(), static_cast<int>(blob.getSize())) != nullptr,
                  depth <= QVA::StateBlob::maxElementDepth)
            << depth;
    }
}

TEST(StateBlob, Utf8Validation)
{
    // Valid: plain ASCII and two-, three- and four-byte sequences. Invalid: overlong encodings, a
    // surrogate, a code point above the Unicode maximum, a truncated sequence, a lone continuation
    // byte and a lead byte followed by a non-continuation byte.
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},     {"caf\xc3\xa9", true},   {"\xe2\x82\xac", true},  {"\xf0\x9f\x8e\x9b", true},
        {"\xc0\xaf", false}, {"\xe0\x80\xaf", false}, {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false},
        {"\xc3", false},     {"\x80", false},         {"\xe2\x28\xa1", false}};
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(QVA::StateBlob::isValidUtf8(text, std::strlen(text)), valid) << text;
}
} // namespace
