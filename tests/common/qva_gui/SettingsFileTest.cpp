/*
 * Tests how the settings file is loaded into an editor's menu and how choices are written back to
 * it. Each of the three keys is applied, or falls back to its default (linear, normal, size M)
 * when it is missing, unknown or of the wrong type, or when the whole file is refused for being
 * damaged, too deeply nested or too large; loading never writes. Saving is checked through links,
 * a loop of links and read-only files, the choice staying in effect when the file is left alone.
 * Each test makes a TemporaryHome and finds the file it works on through home.settingsFile().
 */
#include "EditorTestSupport.h"

#include <sys/stat.h>

#include <optional>

namespace
{
using Choice = QVA::Menu::MenuChoice;

// Joins `times` copies of the piece; zero gives an empty string.
std::string repeated(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A valid file whose "extra" member holds `depth` nested arrays.
std::string nestedExtra(size_t depth)
{
    // The outer object adds a level of its own: depth 2 gives {"knob_mode": "circular", "extra":
    // [[]]}, three levels deep, so nestedExtra(maxNesting - 1) sits exactly at the limit and
    // loads, while nestedExtra(maxNesting) is refused whole and knob_mode falls back to linear.
    return R"({"knob_mode": "circular", "extra": )" + repeated("[", depth) + repeated("]", depth) + "}";
}

struct LoadCase
{
    const char* name;
    // The three expected choices follow: knob mode, sensitivity and size.
    std::optional<std::string> content; // no value: no file at all
    Choice knobMode;
    Choice knobSensitivity;
    Choice uiSize;
};

// gtest prints the case's name in failures instead of dumping its bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsFileLoading : public ::testing::TestWithParam<LoadCase>
{
protected:
    TemporaryHome home;
    SmallProcessor processor;
};

TEST_P(SettingsFileLoading, AppliesEachKeyOrItsDefault)
{
    const auto& c = GetParam();
    const auto file = home.settingsFile();
    // A file is written only when the case has content, its folder made first.
    if (c.content.has_value())
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        // The exact bytes are written, so the check at the end can demand them unchanged.
        ASSERT_TRUE(file.replaceWithData(c.content->data(), c.content->size()));
    }

    // The editor is made after the file is in place, and loadSettings then reads it.
    SmallEditor editor(processor);
    QVA::loadSettings(editor.menu);

    EXPECT_EQ(editor.menu.knobMode, c.knobMode);
    EXPECT_EQ(editor.menu.knobSensitivity, c.knobSensitivity);
    EXPECT_EQ(editor.menu.uiSize, c.uiSize);

    // Circular mode gives plain rotary knobs; linear gives rotary knobs dragged horizontally or
    // vertically.
    const auto expectedStyle =
        c.knobMode == Choice::circular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;
    for (auto* knob : editor.knobs)
    {
        EXPECT_EQ(knob->getSliderStyle(), expectedStyle);
        EXPECT_EQ(knob->getMouseDragSensitivity(), QVA::Preferences::sensitivityPixels(c.knobSensitivity));
    }
    // The scale factor is desktop-wide and lasts beyond the editor, which is why
    // AnotherEditorReadsWhatTheLastOneSaved sets it back before its second editor loads.
    EXPECT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(),
              static_cast<float>(QVA::Preferences::scaleFactor(c.uiSize)));

    // The menu's copy always holds all three keys in a fixed order, and loading writes nothing.
    EXPECT_EQ(editor.menu.settings->getProperties().size(), 3);
    // The names must come in this order whatever order the file used, as in
    // LeadingBlanksAndOtherOrder.
    EXPECT_EQ(editor.menu.settings->getProperties().getName(0).toString(), "knob_mode");
    EXPECT_EQ(editor.menu.settings->getProperties().getName(1).toString(), "knob_sensitivity");
    EXPECT_EQ(editor.menu.settings->getProperties().getName(2).toString(), "gui_size");
    // Loading leaves the file byte for byte as it was, and with no file it does not even create
    // the folder.
    if (c.content.has_value())
        EXPECT_EQ(file.loadFileAsString().toStdString(), *c.content);
    else
        EXPECT_FALSE(file.getParentDirectory().exists());
}

// {"knob_sensitivity": "low"} is 27 bytes, so padding it with maxBytes - 27 blanks makes the file
// exactly maxBytes long and it loads, while maxBytes - 26 blanks is one byte over and the whole
// file is refused.
INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsFileLoading,
    ::testing::Values(
        LoadCase{"NoFile", std::nullopt, Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"EmptyFile", "", Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"EmptyObject", "{}", Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"Array", R"(["circular", "low", "xl"])", Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"PlainText", "knob_mode=circular", Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"Truncated", R"({"knob_mode": "circular", "gui_size": "x)", Choice::linear, Choice::normal,
                 Choice::sizeM},
        LoadCase{"AllThree", R"({"knob_mode": "circular", "knob_sensitivity": "medium", "gui_size": "xs"})",
                 Choice::circular, Choice::medium, Choice::sizeXS},
        LoadCase{"LeadingBlanksAndOtherOrder",
                 " \r\n\t{\"gui_size\": \"l\", \"knob_sensitivity\": \"low\", \"knob_mode\": \"circular\"}",
                 Choice::circular, Choice::low, Choice::sizeL},
        LoadCase{"WrongCase", R"({"knob_mode": "Circular", "knob_sensitivity": "LOW", "gui_size": "XL"})",
                 Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"OnlySensitivity", R"({"knob_sensitivity": "low"})", Choice::linear, Choice::low,
                 Choice::sizeM},
        LoadCase{"OnlySize", R"({"gui_size": "xxl"})", Choice::linear, Choice::normal, Choice::sizeXXL},
        LoadCase{"UnknownValuesKeepTheOthers", R"({"knob_mode": "spiral", "gui_size": "s", "extra": 1})",
                 Choice::linear, Choice::normal, Choice::sizeS},
        LoadCase{"NumbersAreNotChoices", R"({"knob_mode": 2, "knob_sensitivity": 5, "gui_size": 10})",
                 Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"PaddedValues", R"({"knob_mode": " circular", "gui_size": "xl "})", Choice::linear,
                 Choice::normal, Choice::sizeM},
        // JUCE's parser recurses once per level: such a file overflowed the stack of the editor's
        // thread before anything refused it. Under the size limit, so that the nesting check is
        // what refuses it.
        LoadCase{"SixteenThousandOpenBrackets", repeated("[", 16000), Choice::linear, Choice::normal,
                 Choice::sizeM},
        LoadCase{"WellFormedButTwoThousandLevelsDeep",
                 R"({"gui_size": "xl", "extra": )" + repeated(R"({"a": )", 2000) + "1" + repeated("}", 2001),
                 Choice::linear, Choice::normal, Choice::sizeM},
        LoadCase{"NestedToTheLimit", nestedExtra(QVA::SettingsFile::maxNesting - 1), Choice::circular,
                 Choice::normal, Choice::sizeM},
        LoadCase{"NestedOneLevelTooDeep", nestedExtra(QVA::SettingsFile::maxNesting), Choice::linear,
                 Choice::normal, Choice::sizeM},
        LoadCase{"BracketsInsideTextsDoNotCount",
                 R"({"knob_mode": "circular", "note": "\")" + repeated("[{", 100) + R"("})", Choice::circular,
                 Choice::normal, Choice::sizeM},
        LoadCase{"AtTheSizeLimit",
                 R"({"knob_sensitivity": "low"})" +
                     std::string(static_cast<size_t>(QVA::SettingsFile::maxBytes) - 27, ' '),
                 Choice::linear, Choice::low, Choice::sizeM},
        LoadCase{"OneByteOverTheSizeLimit",
                 R"({"knob_sensitivity": "low"})" +
                     std::string(static_cast<size_t>(QVA::SettingsFile::maxBytes) - 26, ' '),
                 Choice::linear, Choice::normal, Choice::sizeM}),
    [](const auto& info) { return std::string(info.param.name); });

// The knob mode is set to circular first, so loading must reset it to the default rather than
// leave it as it was.
TEST(SettingsFile, AFolderInPlaceOfTheFileGivesTheDefaults)
{
    TemporaryHome home;
    ASSERT_TRUE(home.settingsFile().createDirectory().wasOk());
    SmallProcessor processor;
    SmallEditor editor(processor);
    editor.menu.setKnobMode(Choice::circular);
    QVA::loadSettings(editor.menu);
    EXPECT_EQ(editor.menu.knobMode, Choice::linear);
    EXPECT_EQ(editor.menu.uiSize, Choice::sizeM);
}

// With an empty path the choice still takes effect, but nothing is written, not even the folder.
TEST(SettingsFile, AnEmptyPathGivesTheDefaultsAndSavesNothing)
{
    TemporaryHome home;
    SmallProcessor processor;
    SmallEditor editor(processor);
    editor.menu.settingsPath = {};
    QVA::loadSettings(editor.menu);
    EXPECT_EQ(editor.menu.knobSensitivity, Choice::normal);
    editor.menu.createResultHandler()(Choice::low);
    EXPECT_EQ(editor.menu.knobSensitivity, Choice::low);
    EXPECT_FALSE(home.settingsFile().getParentDirectory().exists());
}

TEST(SettingsFile, AnotherEditorReadsWhatTheLastOneSaved)
{
    TemporaryHome home;
    SmallProcessor processor;
    {
        // The first editor is destroyed at the end of this block, before the second one opens.
        SmallEditor first(processor);
        QVA::loadSettings(first.menu);
        first.menu.createResultHandler()(Choice::circular);
        first.menu.createResultHandler()(Choice::sizeXL);
    }
    // Back to 1, so the second editor's load must set the saved size's scale itself.
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    SmallEditor second(processor);
    QVA::loadSettings(second.menu);
    EXPECT_EQ(second.menu.knobMode, Choice::circular);
    EXPECT_EQ(second.menu.uiSize, Choice::sizeXL);
    EXPECT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f)
        << "opening re-applies the saved size";
}

// Writing goes through a link to the file it names and leaves a file the user made read-only alone.
class SettingsFileWriting : public ::testing::Test
{
protected:
    // The settings folder exists and the menu has loaded before each test, so every choice below
    // is saved.
    void SetUp() override
    {
        ASSERT_TRUE(folder().createDirectory().wasOk());
        QVA::loadSettings(editor.menu);
    }

    juce::File folder() const { return home.settingsFile().getParentDirectory(); }
    // Runs the menu's result handler just as choosing the item would.
    void choose(Choice choice) { editor.menu.createResultHandler()(choice); }

    static bool isLink(const juce::File& file) { return file.isSymbolicLink(); }
    // A POSIX symbolic link whose text is stored as given; a relative text is resolved from the
    // link's own folder.
    static void makeLink(const juce::File& link, const juce::String& target)
    {
        ASSERT_EQ(symlink(target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << target;
    }
    // Counts names starting with a dot, where temporary files left behind by a save would show.
    static int hiddenFilesIn(const juce::File& where)
    {
        return where.getNumberOfChildFiles(juce::File::findFiles, ".*");
    }

    // Declared in this order so the editor is built last and destroyed first.
    TemporaryHome home;
    SmallProcessor processor;
    SmallEditor editor{processor};
};

TEST_F(SettingsFileWriting, ALinkIsWrittenThroughToItsTargetAndStaysALink)
{
    // realFile lies below the home folder; the relative target climbs two folders from the
    // settings folder to reach it, and in "target not there yet" the save itself creates the real
    // file.
    const struct
    {
        const char* what;
        const char* target;   // the link's text
        const char* realFile; // below the home folder
        const char* between;  // a second link the first one names, or nothing
        bool targetExists;
    } cases[] = {
        {"absolute target", nullptr, "dotfiles/settings.json", nullptr, true},
        {"relative target", "../../dotfiles/settings.json", "dotfiles/settings.json", nullptr, true},
        {"link to a link", "middle.json", "dotfiles/settings.json", "middle.json", true},
        {"target not there yet", nullptr, "dotfiles/settings.json", nullptr, false},
    };
    const auto link = home.settingsFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto real = home.home().getChildFile(c.realFile);
        ASSERT_TRUE(real.getParentDirectory().createDirectory().wasOk());
        if (c.targetExists)
        {
            ASSERT_TRUE(real.replaceWithText("{}"));
        }
        // Without a given text the link holds the real file's absolute path.
        const juce::String linkText = c.target != nullptr ? juce::String(c.target) : real.getFullPathName();
        // For the link to a link, a middle link beside the settings file names the real file, and
        // the settings link names the middle one by its relative name.
        if (c.between != nullptr)
            makeLink(folder().getChildFile(c.between), real.getFullPathName());
        makeLink(link, linkText);

        choose(Choice::sizeL);
        EXPECT_TRUE(isLink(link)) << "the link itself is not replaced";
        // The link still names what it named before: the middle link when there is one, otherwise
        // the real file.
        EXPECT_EQ(link.getLinkedTarget().getFullPathName(),
                  c.between != nullptr ? folder().getChildFile(c.between).getFullPathName()
                                       : real.getFullPathName());
        EXPECT_TRUE(real.loadFileAsString().contains("\"gui_size\": \"l\"")) << real.loadFileAsString();
        // No temporary file remains beside the link or beside the real file.
        EXPECT_EQ(hiddenFilesIn(folder()) + hiddenFilesIn(real.getParentDirectory()), 0);

        // The next editor reads what went through the link.
        SmallEditor next(processor);
        QVA::loadSettings(next.menu);
        EXPECT_EQ(next.menu.uiSize, Choice::sizeL);

        // Links and the real file are removed so that the next case starts without them.
        link.deleteFile();
        if (c.between != nullptr)
            folder().getChildFile(c.between).deleteFile();
        real.deleteFile();
    }
}

// settings.json names other.json, which names settings.json back: the save finds no file, and both
// links must survive.
TEST_F(SettingsFileWriting, ALoopOfLinksIsLeftAlone)
{
    const auto link = home.settingsFile();
    makeLink(link, "other.json");
    makeLink(folder().getChildFile("other.json"), "settings.json");
    choose(Choice::circular);
    EXPECT_TRUE(isLink(link));
    EXPECT_TRUE(isLink(folder().getChildFile("other.json")));
    EXPECT_EQ(editor.menu.knobMode, Choice::circular) << "the choice stays in effect";
    EXPECT_EQ(hiddenFilesIn(folder()), 0);
}

TEST_F(SettingsFileWriting, AReadOnlyFileIsNeitherReplacedNorChanged)
{
    const struct
    {
        const char* what;
        bool throughLink;
    } cases[] = {{"the file itself", false}, {"the target of a link", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto real = c.throughLink ? home.home().getChildFile("kept.json") : home.settingsFile();
        const juce::String kept = R"({"knob_mode": "circular"})";
        ASSERT_TRUE(real.replaceWithText(kept));
        if (c.throughLink)
            makeLink(home.settingsFile(), real.getFullPathName());
        // Read-only for everyone.
        ASSERT_EQ(chmod(real.getFullPathName().toRawUTF8(), 0444), 0);
        // The inode taken before the choice shows whether the file was replaced, for example by
        // renaming a new file over it, rather than left alone.
        struct stat before
        {
        };
        ASSERT_EQ(stat(real.getFullPathName().toRawUTF8(), &before), 0);

        choose(Choice::low);
        EXPECT_EQ(real.loadFileAsString(), kept);
        struct stat after
        {
        };
        ASSERT_EQ(stat(real.getFullPathName().toRawUTF8(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
        EXPECT_EQ(after.st_mode & 0777, 0444u);
        // Only the link case has a link at the settings path, and it must still be one.
        EXPECT_EQ(c.throughLink, isLink(home.settingsFile()));
        EXPECT_EQ(editor.menu.knobSensitivity, Choice::low) << "the choice stays in effect";
        EXPECT_EQ(hiddenFilesIn(folder()), 0);

        // Write permission is restored before the files are deleted.
        chmod(real.getFullPathName().toRawUTF8(), 0644);
        home.settingsFile().deleteFile();
        real.deleteFile();
    }
}

// isNestedAtMost tells whether brackets opened outside quoted texts ever go deeper than the limit;
// an escaped quote does not end a text, so in ["\\", [[]]] the text ends after its escaped
// backslash, the brackets after it reach depth 3, and a limit of 2 refuses it.
TEST(SettingsFileNesting, CountsBracketsOutsideTextsOnly)
{
    const struct
    {
        const char* text;
        int limit;
        bool within;
    } cases[] = {
        {"", 0, true},
        {"{}", 1, true},
        {"{}", 0, false},
        {"[[]]", 1, false},
        {"[[]][[]]", 2, true},
        {R"({"a": [1, {"b": []}]})", 4, true},
        {R"({"a": [1, {"b": []}]})", 3, false},
        {R"(["[[[[", "{{{{"])", 1, true},
        {R"(["a\"[[[[", "\\"])", 1, true},
        {R"(["\\", [[]]])", 2, false},
        {"]]]]][[", 2, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVA::SettingsFile::isNestedAtMost(c.text, c.limit), c.within)
            << c.text << " limit " << c.limit;
}
} // namespace
