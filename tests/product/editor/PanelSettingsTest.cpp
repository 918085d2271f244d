/*
 * Checks that opening the panel applies the settings file in the temporary home to knob style,
 * drag sensitivity and global scale, and that the menu writes a preset listing with exact text.
 * Each opening case writes its file before the editor is made, since the editor reads it while it
 * opens; null content means no file at all.
 */
#include "PanelTestSupport.h"

namespace
{
using Choice = QVA::Menu::MenuChoice;

// The panel applies the settings file while it opens, so each case writes the file first.
struct OpeningCase
{
    // content is written verbatim; style, dragPixels and scale are what every knob and the desktop
    // must show after opening.
    const char* name;
    const char* content;
    juce::Slider::SliderStyle style;
    int dragPixels;
    float scale;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

// Owns a home and processor but no editor, so each case can create the editor only after writing
// the file.
class PanelOpening : public ::testing::TestWithParam<OpeningCase>
{
protected:
    TemporaryHome home;
    OstrelMkIIProcessor processor;
};

TEST_P(PanelOpening, AppliesTheSavedSettingsToEveryKnob)
{
    const auto& c = GetParam();
    if (c.content != nullptr)
    {
        ASSERT_TRUE(home.settingsFile().create().wasOk());
        ASSERT_TRUE(home.settingsFile().replaceWithText(c.content));
    }
    // The editor is created here, after the file exists, so its constructor sees the content.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& panel = dynamic_cast<OstrelMkIIEditor&>(*editor);
    for (auto* knob : panel.knobs)
    {
        EXPECT_EQ(knob->getSliderStyle(), c.style) << knob->getComponentID();
        EXPECT_EQ(knob->getMouseDragSensitivity(), c.dragPixels) << knob->getComponentID();
    }
    EXPECT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
    EXPECT_EQ(panel.getWidth(), 1280) << "the logical size never changes";
    if (c.content == nullptr)
        EXPECT_FALSE(home.settingsFile().exists()) << "opening creates no file";
}

// Case names become test names. Per the expectations, keys and values match case-sensitively, each
// key applies on its own, and a top-level array is ignored.
INSTANTIATE_TEST_SUITE_P(
    Files, PanelOpening,
    ::testing::Values(
        OpeningCase{"NoFile", nullptr, juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f},
        OpeningCase{"Saved", R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xl"})",
                    juce::Slider::Rotary, 370, 1.5f},
        OpeningCase{"WrongCase", R"({"knob_mode": "Circular", "gui_size": "XL"})",
                    juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f},
        OpeningCase{"OnlyLow", R"({"knob_sensitivity": "low"})", juce::Slider::RotaryHorizontalVerticalDrag,
                    370, 1.0f},
        OpeningCase{"Array", R"(["circular"])", juce::Slider::RotaryHorizontalVerticalDrag, 215, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

using Listing = Panel;

// The listing is a title, a blank line and one id-value line per parameter with CRLF endings;
// two-state parameters add a label after the value.
TEST_F(Listing, DefaultPanel)
{
    const auto file = home.home().getChildFile("Default.h");
    editor->menu.writePresetListing(file);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_EQ(bytes.toString(), "Preset for Ostrel Mark II\r\n"
                                "\r\n"
                                "Cell Select: 0\r\n"
                                "VULevel: 1\r\n"
                                "Emphasis: 0.8\r\n"
                                "Mix: 1\r\n"
                                "Makeup: 0.5\r\n"
                                "Gain: 0.25\r\n"
                                "Peak Rec: 0\r\n"
                                "Power: 1 On\r\n"
                                "Power: 1 On\r\n"
                                "Mode: 0 Compress\r\n"
                                "Ext Sidechain: 0 Off\r\n");
}

// Program 11 is chosen twice, then Mode is set to limit. The file first holds longer text, so the
// 14-entry count shows the listing replaces the whole file: 13 CRLF-ended lines plus one empty
// entry after the last break.
TEST_F(Listing, AfterSwitchingToLimitAndChoosingAProgram)
{
    processor.setCurrentProgram(11); // dropped, as a host's first program change before any block is
    processor.setCurrentProgram(11); // "Bass Cruiser": Cell B, emphasis 1
    setRaw("Mode", 1.0f);
    const auto file = home.home().getChildFile("Limit.h");
    file.replaceWithText(
        "an older listing that is longer than the new one will be, by quite a lot of text\n");
    editor->menu.writePresetListing(file);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(
        text.startsWith("Preset for Ostrel Mark II\r\n\r\nCell Select: 1\r\nVULevel: 1\r\nEmphasis: 1\r\n"))
        << text;
    EXPECT_TRUE(text.endsWith("\r\nPower: 1 On\r\nPower: 1 On\r\nMode: 1 Limit\r\nExt Sidechain: 0 Off\r\n"))
        << text;
    EXPECT_EQ(juce::StringArray::fromLines(text).size(), 14) << "13 lines and nothing after the last break";
}
} // namespace
