// The settings file shared by editors of one process and of several: a save changes only its own
// preference, and saves of two processes at the same time keep both changes.
#include "EditorTestSupport.h"
#include "SettingsWriterProcess.h"

namespace
{
using Choice = QVA::Menu::MenuChoice;

struct MergeCase
{
    const char* name;
    const char* saved; // what the file holds when the choice is made
    Choice choice;
    const char* expected; // the file afterwards, as one-line JSON
};

void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The editor opened on defaults (no file); another editor, or a person, then wrote the file.
class SettingsFileMerging : public ::testing::TestWithParam<MergeCase>
{
protected:
    TemporaryHome home;
    SmallProcessor processor;
};

TEST_P(SettingsFileMerging, AChoiceChangesOnlyItsOwnMember)
{
    const auto& c = GetParam();
    SmallEditor editor(processor);
    QVA::loadSettings(editor.menu);
    const auto file = home.settingsFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText(c.saved));

    editor.menu.createResultHandler()(c.choice);

    const auto text = file.loadFileAsString();
    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(text), true), c.expected) << text;
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, ".*"), 0)
        << "no temporary file is left beside the settings";
}

INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsFileMerging,
    ::testing::Values(
        MergeCase{"AnotherEditorsChoicesStay",
                  R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xl"})", Choice::sizeS,
                  R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "s"})"},
        MergeCase{"MissingMembersComeFromTheEditor", R"({"gui_size": "xxl"})", Choice::circular,
                  R"({"knob_mode": "circular", "knob_sensitivity": "normal", "gui_size": "xxl"})"},
        MergeCase{"TheOrderIsTheFixedOne", R"({"gui_size": "l", "knob_mode": "circular"})", Choice::low,
                  R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "l"})"},
        MergeCase{
            "OtherMembersStayAfterThePreferences",
            R"({"extra": [1, {"a": "b"}], "knob_sensitivity": "medium"})", Choice::sizeXS,
            R"({"knob_mode": "linear", "knob_sensitivity": "medium", "gui_size": "xs", "extra": [1, {"a": "b"}]})"},
        MergeCase{"AnUnknownValueOfAnotherMemberStays", R"({"knob_mode": "Spiral", "gui_size": 2})",
                  Choice::medium, R"({"knob_mode": "Spiral", "knob_sensitivity": "medium", "gui_size": 2})"},
        MergeCase{"TheChosenMemberIsReplacedWhateverItHeld", R"({"knob_mode": ["circular"]})", Choice::linear,
                  R"({"knob_mode": "linear", "knob_sensitivity": "normal", "gui_size": "m"})"},
        MergeCase{"ADamagedFileIsReplacedWhole", "damaged", Choice::circular,
                  R"({"knob_mode": "circular", "knob_sensitivity": "normal", "gui_size": "m"})"},
        MergeCase{"AnArrayIsReplacedWhole", R"(["circular", "low"])", Choice::sizeL,
                  R"({"knob_mode": "linear", "knob_sensitivity": "normal", "gui_size": "l"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFileMerging, TwoEditorsOfOneProcessKeepEachOthersChoices)
{
    TemporaryHome home;
    SmallProcessor processor;
    SmallEditor first(processor);
    SmallEditor second(processor);
    QVA::loadSettings(first.menu);
    QVA::loadSettings(second.menu);

    first.menu.createResultHandler()(Choice::circular);
    second.menu.createResultHandler()(Choice::low);
    first.menu.createResultHandler()(Choice::sizeXL);

    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(home.settingsFile()), true),
              R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xl"})");
    EXPECT_EQ(first.menu.knobSensitivity, Choice::normal) << "an open editor keeps its own choices";
}

// Two processes, each saving one preference of its own many times over while the other does.
// Without a lock between them, a save that read the file before the other's rename and wrote it
// after would take back the other's last value; without merging, each would overwrite the
// other's preference with its own default.
TEST(SettingsFileBetweenProcesses, TwoProcessesSavingDifferentPreferencesKeepBoth)
{
    TemporaryHome home;
    const auto file = home.settingsFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    constexpr int saves = 400;

    struct Writer
    {
        const char* key;
        const char* values;
        juce::ChildProcess process;
    } writers[] = {
        {"knob_mode", "linear,circular", {}},
        {"gui_size", "xs,s,m,l,xl,xxl", {}},
    };
    for (auto& writer : writers)
        ASSERT_TRUE(writer.process.start(juce::StringArray{self, settingsWriterFlag, file.getFullPathName(),
                                                           writer.key, juce::String(saves), writer.values}));
    for (auto& writer : writers)
    {
        SCOPED_TRACE(writer.key);
        ASSERT_TRUE(writer.process.waitForProcessToFinish(120000));
        const auto output = writer.process.readAllProcessOutput();
        EXPECT_EQ(writer.process.getExitCode(), 0u) << output;
    }

    const auto text = file.loadFileAsString();
    juce::var content;
    ASSERT_TRUE(juce::JSON::parse(text, content).wasOk()) << text;
    // What each process saved last (its 400th save, neither a default), and the third
    // preference's default.
    EXPECT_EQ(juce::JSON::toString(content, true),
              R"({"knob_mode": "circular", "knob_sensitivity": "normal", "gui_size": "l"})");
    EXPECT_EQ(file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, ".*"), 0)
        << "no temporary file is left beside the settings";

    for (const auto* folder : {"/var/tmp", "/tmp"})
        juce::File(folder).getChildFile(QVA::SettingsFile::lockNameFor(file)).deleteFile();
}
} // namespace
