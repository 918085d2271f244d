/*
 * Loads the built plug-in in each format, opens its editor and checks that the editor is 1280 by
 * 324 both when created and after it has been shown in a desktop window. SetUp needs an X display
 * and tolerates X errors before it loads the plug-in. The test pumps the message loop so that the
 * window really shows, then tears down in order.
 */
#include "HostedPlugin.h"
#include "support/XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
class HostedEditor : public ::testing::TestWithParam<PluginFormat>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr)
            << "needs an X display; run the tests under xvfb-run";
        tolerateXErrors();
        plugin = loadBuiltPlugin(GetParam());
        ASSERT_NE(plugin, nullptr) << "could not load the built " << formatName(GetParam());
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

TEST_P(HostedEditor, OpensThePanelAtItsFixedSize)
{
    EXPECT_TRUE(plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1280);
    EXPECT_EQ(editor->getHeight(), 324);

    // Shown in a window, as a host does.
    juce::Component window;
    window.setBounds(30, 30, editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible(*editor);
    window.addToDesktop(0);
    window.setVisible(true);
    // Runs the message loop for 300 ms so the desktop window is realised before isShowing and the
    // size are checked again.
    pump(300);
    EXPECT_TRUE(editor->isShowing());
    EXPECT_EQ(editor->getWidth(), 1280);
    EXPECT_EQ(editor->getHeight(), 324);

    // The window is taken off the desktop and lets go of the editor before the editor is
    // destroyed, so it never holds a deleted child.
    window.removeFromDesktop();
    window.removeAllChildren();
    editor.reset();
    pump(50);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedEditor, ::testing::Values(PluginFormat::vst3, PluginFormat::lv2),
                         [](const auto& info) { return std::string(formatName(info.param)); });
} // namespace
