/*
 * Checks user presets on disk: saving a processor's setting to a named file in a folder, listing a
 * folder, reading a file back, and applying it through the edit session as one undoable step. Each
 * test runs in a fresh temporary folder made by the fixture, and the write helpers put arbitrary
 * bytes there, so damaged, empty, oddly named or non-regular files can sit beside real presets.
 * The tests cover how names map to files, the default folder, refusing or limiting damaged
 * content, and a pipe that must not block listing or applying.
 */
#include "qva_base_processor/UserPresets.h"
#include "OstrelMkIIParameters.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

namespace
{
namespace UserPresets = QVA::UserPresets;

// TemporaryFile only supplies a unique path; SetUp makes a directory there and TearDown removes it
// with everything inside. scratch must be declared before folder, since folder is initialised from
// it.
class UserPresetStore : public ::testing::Test
{
protected:
    juce::TemporaryFile scratch;
    juce::File folder = scratch.getFile();

    void SetUp() override { ASSERT_TRUE(folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Writes exactly the given bytes, including none, and returns the file.
    juce::File write(const juce::String& fileName, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile(fileName);
        // replaceWithData deletes the file for no bytes; an empty file is one of the cases.
        file.deleteFile();
        file.create();
        file.appendData(bytes.getData(), bytes.getSize());
        return file;
    }
    juce::File write(const juce::String& fileName, const juce::String& text)
    {
        return write(fileName, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
};

TEST_F(UserPresetStore, SavedPresetIsListedReadableAndAppliedAsOneStep)
{
    OstrelMkIIProcessor processor;
    setRaw(processor, "Peak Rec", 0.62f);
    setRaw(processor, "Mode", 1.0f);
    setRaw(processor, "Cell Select", 2.0f);
    setRaw(processor, "Makeup", 0.333967f);
    // The setting captured before saving is what applying the file in another instance must
    // reproduce.
    const auto saved = processor.captureSetting();
    ASSERT_TRUE(UserPresets::save(folder, "Vocal take 3", processor));

    const auto file = UserPresets::fileFor(folder, "Vocal take 3");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("<PRESET name=\"Vocal take 3\">")) << text;
    EXPECT_TRUE(text.contains("<PARAM id=\"Cell Select\" value=\"2.0\"/>")) << text;
    int valueLines = 0;
    for (const auto& line : juce::StringArray::fromLines(text))
        valueLines += line.trim().startsWith("<PARAM id=") ? 1 : 0;
    // Ten PARAM lines, one fewer than the eleven parameters the state blob lists.
    EXPECT_EQ(valueLines, 10) << "one value a line:\n" << text;

    ASSERT_TRUE(UserPresets::save(folder, "another", processor));
    const auto entries = UserPresets::list(folder, processor);
    ASSERT_EQ(entries.size(), 2u);
    // 'another' comes before 'Vocal take 3' although lowercase letters sort after uppercase ones
    // in byte order, so the listing is not a plain byte sort.
    EXPECT_EQ(entries[0].name, "another");
    EXPECT_EQ(entries[1].name, "Vocal take 3");
    EXPECT_EQ(entries[1].file, file);
    EXPECT_TRUE(entries[0].usable && entries[1].usable);

    OstrelMkIIProcessor other;
    setRaw(other, "Mix", 0.2f);
    const auto before = other.captureSetting();
    // Applying records one undo step named after the preset; undo puts back Mix 0.2 and clears the
    // preset name, and redo brings the name back.
    ASSERT_TRUE(other.editSession().applyUserPresetAsStep(file));
    EXPECT_EQ(other.captureSetting(), saved);
    EXPECT_EQ(other.editSession().getUserPresetName(), "Vocal take 3");
    EXPECT_EQ(other.editSession().getUndoStepName(), "Vocal take 3");
    other.editSession().undo();
    EXPECT_EQ(other.captureSetting(), before);
    EXPECT_EQ(other.editSession().getUserPresetName(), "");
    other.editSession().redo();
    EXPECT_EQ(other.editSession().getUserPresetName(), "Vocal take 3");

    // Saving under the same name replaces the preset.
    setRaw(processor, "Gain", 0.9f);
    ASSERT_TRUE(UserPresets::save(folder, "Vocal take 3", processor));
    // load returns the setting in the file, so equality shows the second save replaced the first,
    // while the listing still holds two entries.
    EXPECT_EQ(UserPresets::load(file, processor), processor.captureSetting());
    EXPECT_EQ(UserPresets::list(folder, processor).size(), 2u);
}

TEST_F(UserPresetStore, NamesBecomeSafeFileNamesInTheFolder)
{
    OstrelMkIIProcessor processor;
    struct Case
    {
        const char* name;
        bool saved;
    };
    // Path separators, '..' and a leading dot must neither leave the folder nor hide the file;
    // names that are blank or only slashes are refused.
    for (const auto& c : {Case{"../../escape", true}, Case{"a/b\\c:d", true}, Case{".hidden", true},
                          Case{"   ", false}, Case{"", false}, Case{"///", false}})
    {
        const auto file = UserPresets::fileFor(folder, c.name);
        EXPECT_EQ(UserPresets::save(folder, c.name, processor), c.saved) << c.name;
        if (!c.saved)
            continue;
        EXPECT_EQ(file.getParentDirectory(), folder) << c.name;
        EXPECT_FALSE(file.getFileName().startsWith(".")) << c.name;
        EXPECT_TRUE(file.existsAsFile()) << c.name;
        // The name stored inside the file is the trimmed original, not the file name.
        EXPECT_EQ(UserPresets::read(file, processor)->name, juce::String(c.name).trim()) << c.name;
    }
}

TEST_F(UserPresetStore, TheDefaultFolderIsBesideTheSettingsFileAndFollowsHome)
{
    const auto* oldHome = std::getenv("HOME");
    const juce::String savedHome = oldHome != nullptr ? oldHome : "";
    // Sets HOME to the test folder only for the defaultFolder call and puts the old value back at
    // once; an unset HOME comes back as an empty one.
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    const auto presetFolder = UserPresets::defaultFolder();
    setenv("HOME", savedHome.toRawUTF8(), 1);
    // The folder is built from HOME at call time, below its .config directory.
    EXPECT_EQ(presetFolder.getFullPathName(),
              folder.getFullPathName() + "/.config/Quorvane/Presets/Ostrel Mark II");
}

// Damaged files: each is refused (listed as not usable, applied as nothing) or limited (every
// value finite and in range afterwards, the good values applied, the bad ones limited or kept).
TEST_F(UserPresetStore, DamagedFilesAreRefusedOrLimited)
{
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const auto preset = [&](const juce::String& children)
    { return header + "<PRESET name=\"p\">" + children + "</PRESET>"; };

    // Forty nested a levels inside PRESET, deeper than a preset may be.
    juce::String nested;
    for (int i = 0; i < 40; ++i)
        nested << "<a>";
    for (int i = 0; i < 40; ++i)
        nested << "</a>";
    // A valid preset padded with a 17000-character comment, expected to be refused for its size.
    const auto huge =
        preset("<PARAM id=\"Gain\" value=\"0.9\"/><!--" + juce::String::repeatedString("x", 17000) + "-->");
    std::mt19937 random(7);
    // 4096 random bytes from a fixed seed.
    juce::MemoryBlock garbage(4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char>(random() & 0xff);
    juce::MemoryBlock withZero =
        juce::MemoryBlock(preset("<PARAM id=\"Gain\" value=\"0.9\"/>").toRawUTF8(), 60);
    withZero[50] = 0;
    auto badUtf8Text = preset("<PARAM id=\"Gain\" value=\"0.9\"/>");
    juce::MemoryBlock badUtf8(badUtf8Text.toRawUTF8(), badUtf8Text.getNumBytesAsUTF8());
    // The header line is 39 bytes, so byte 45 falls inside the root tag's name; 0xc0 never occurs
    // in valid UTF-8.
    badUtf8[45] = static_cast<char>(0xc0);

    using namespace OstrelMkIIParameters;
    // Normalised values lie in 0..1, so -1 can mark "unchanged" without clashing with a real
    // value.
    constexpr float keep = -1.0f; // the value before the preset
    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
        bool usable;
        std::vector<std::pair<int, float>> expected; // normalised values after applying
    };
    const auto text = [](const juce::String& t)
    { return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    // Unlike the state blob, a preset treats infinities as damage and keeps the current value, and
    // never takes Power, VULevel or Ext Sidechain. A file is unusable when nothing applicable
    // remains: no values, only unknown ids, only NaN, only infinities, or only those three. Finite
    // values beyond a range, even 1e300, are limited to its ends; " 0.25 " with spaces applies,
    // "0.5x" does not.
    const std::vector<Case> cases{
        {"empty", {}, false, {}},
        {"not xml", text("Peak Rec: 62\nGain: 40\n"), false, {}},
        {"broken xml", text(preset("<PARAM id=\"Gain\" value=\"0.9\"").dropLastCharacters(9)), false, {}},
        {"wrong root", text(header + "<OK><PARAM id=\"Gain\" value=\"0.9\"/></OK>"), false, {}},
        {"huge", text(huge), false, {}},
        {"deeply nested", text(preset("<PARAM id=\"Gain\" value=\"0.9\"/>" + nested)), false, {}},
        {"entity",
         text("<!DOCTYPE PRESET [<!ENTITY v \"0.9\">]><PRESET><PARAM id=\"Gain\" value=\"&v;\"/></PRESET>"),
         false,
         {}},
        {"binary garbage", garbage, false, {}},
        {"zero byte", withZero, false, {}},
        {"invalid utf-8", badUtf8, false, {}},
        {"no values", text(preset("")), false, {}},
        {"only unknown ids", text(preset("<PARAM id=\"Future Knob\" value=\"0.5\"/>")), false, {}},
        {"only NaN",
         text(preset("<PARAM id=\"Gain\" value=\"nan\"/><PARAM id=\"Mix\" value=\"NaN\"/>")),
         false,
         {}},
        {"NaN keeps, others apply",
         text(preset("<PARAM id=\"Gain\" value=\"nan\"/><PARAM id=\"Peak Rec\" value=\"0.7\"/>")),
         true,
         {{gain, keep}, {peakRec, 0.7f}}},
        {"infinities are damage and keep",
         text(preset("<PARAM id=\"Gain\" value=\"inf\"/><PARAM id=\"Mix\" value=\"-inf\"/>"
                     "<PARAM id=\"Cell Select\" value=\"INF\"/><PARAM id=\"Peak Rec\" value=\"0.7\"/>")),
         true,
         {{gain, keep}, {mix, keep}, {cellSelect, keep}, {peakRec, 0.7f}}},
        {"only infinities",
         text(preset("<PARAM id=\"Gain\" value=\"inf\"/><PARAM id=\"Mix\" value=\"-inf\"/>")),
         false,
         {}},
        {"what is not the sound keeps",
         text(preset("<PARAM id=\"Power\" value=\"1\"/><PARAM id=\"VULevel\" value=\"2\"/>"
                     "<PARAM id=\"Ext Sidechain\" value=\"1\"/><PARAM id=\"Peak Rec\" value=\"0.7\"/>")),
         true,
         {{power, keep}, {vuLevel, keep}, {extSidechain, keep}, {peakRec, 0.7f}}},
        {"only what is not the sound",
         text(preset("<PARAM id=\"Power\" value=\"1\"/><PARAM id=\"Ext Sidechain\" value=\"1\"/>")),
         false,
         {}},
        {"out of range limited",
         text(preset("<PARAM id=\"Gain\" value=\"7\"/><PARAM id=\"Peak Rec\" value=\"-3\"/>"
                     "<PARAM id=\"Mode\" value=\"5\"/><PARAM id=\"Cell Select\" value=\"-2\"/>"
                     "<PARAM id=\"Emphasis\" value=\"0.4\"/><PARAM id=\"Makeup\" value=\"1e300\"/>")),
         true,
         {{gain, 1.0f}, {peakRec, 0.0f}, {mode, 1.0f}, {cellSelect, 0.0f}, {emphasis, 0.4f}, {makeup, 1.0f}}},
        {"missing values keep theirs",
         text(preset("<PARAM id=\"Emphasis\" value=\"0.1\"/>")),
         true,
         {{emphasis, 0.1f}, {gain, keep}, {mix, keep}, {power, keep}}},
        {"not a number keeps",
         text(preset("<PARAM id=\"Gain\" value=\"loud\"/><PARAM id=\"Mix\" value=\"0.5x\"/>"
                     "<PARAM id=\"Peak Rec\" value=\" 0.25 \"/><PARAM id=\"Emphasis\"/>")),
         true,
         {{gain, keep}, {mix, keep}, {peakRec, 0.25f}, {emphasis, keep}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The folder is emptied first so the listing below sees only this case's file.
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
            f.deleteFile();
        const auto file = write(juce::String(c.label).replaceCharacter(' ', '-') + ".xml", c.bytes);

        OstrelMkIIProcessor processor;
        // Gain, Mix and Power are moved off their defaults so a kept value can be told from a
        // reset one.
        setRaw(processor, "Gain", 0.33f);
        setRaw(processor, "Mix", 0.44f);
        setRaw(processor, "Power", 0.0f);
        const auto before = processor.captureSetting();

        const auto entries = UserPresets::list(folder, processor);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].usable, c.usable);
        EXPECT_EQ(processor.editSession().applyUserPresetAsStep(file), c.usable);
        // A refused file must record no undo step; a usable one records a step.
        EXPECT_EQ(processor.editSession().canUndo(), c.usable);

        const auto after = processor.captureSetting();
        // Whatever the file held, every value afterwards must be finite and normalised.
        for (int i = 0; i < after.numValues; ++i)
            EXPECT_TRUE(std::isfinite(after.values[i]) && after.values[i] >= 0.0f && after.values[i] <= 1.0f)
                << i;
        if (!c.usable)
            EXPECT_EQ(after, before);
        for (const auto& [index, value] : c.expected)
            EXPECT_FLOAT_EQ(after.values[static_cast<size_t>(index)],
                            value == keep ? before.values[static_cast<size_t>(index)] : value)
                << "parameter " << index;
    }
}

TEST_F(UserPresetStore, AFolderThatIsMissingOrAFileListsNothing)
{
    OstrelMkIIProcessor processor;
    // A folder that does not exist lists nothing.
    EXPECT_TRUE(UserPresets::list(folder.getChildFile("missing"), processor).empty());
    const auto plainFile = write("plain", juce::String("x"));
    EXPECT_TRUE(UserPresets::list(plainFile, processor).empty());
    // Saving needs a directory, so a regular file at that path makes it fail.
    EXPECT_FALSE(UserPresets::save(plainFile, "x", processor)) << "a file where the folder should be";
    EXPECT_FALSE(processor.editSession().applyUserPresetAsStep(folder.getChildFile("missing.xml")));
}

// A pipe named like a preset would block whoever opens it until something writes to it.
TEST_F(UserPresetStore, APipeNamedLikeAPresetIsPassedOverWithoutWaiting)
{
    OstrelMkIIProcessor processor;
    ASSERT_TRUE(UserPresets::save(folder, "Real", processor));
    const auto pipe = folder.getChildFile("Pipe.xml");
    // mkfifo makes a named pipe with a preset's extension beside a real preset.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto started = std::chrono::steady_clock::now();
    const auto entries = UserPresets::list(folder, processor);
    EXPECT_FALSE(processor.editSession().applyUserPresetAsStep(pipe));
    // Listing and applying together must finish within a second, so neither waited on the pipe.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Real");
}
} // namespace
