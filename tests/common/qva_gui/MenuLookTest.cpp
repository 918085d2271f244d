#include "EditorTestSupport.h"

namespace
{
using Choice = QVA::Menu::MenuChoice;

int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue())});
}

// Pixels of `area` within `tolerance` (per channel) of `colour`.
int pixelsNear(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt(x, y);
                p.getAlpha() > 250 && channelDistance(p, colour) <= tolerance)
                ++count;
    return count;
}

// A warm, bright pixel: the lit lamp, which nothing else of the look draws.
int lampPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt(x, y);
                p.getRed() > 200 && p.getBlue() < 120 && p.getAlpha() > 200)
                ++count;
    return count;
}

class MenuLook : public ::testing::Test
{
protected:
    void SetUp() override { QVA::loadSettings(editor->menu); }

    QVA::Menu& menu() { return editor->menu; }

    juce::Image drawItem(bool highlighted, bool ticked, bool subMenu, const juce::String& text)
    {
        // On the metal the menu's window draws behind its items.
        juce::Image image(juce::Image::RGB, itemWidth, itemHeight, true);
        juce::Graphics g(image);
        g.fillAll(QVA::MenuLookAndFeel::aluminium);
        menu().lookAndFeel->drawPopupMenuItem(g, {0, 0, itemWidth, itemHeight}, false, true, highlighted,
                                              ticked, subMenu, text, {}, nullptr, nullptr);
        return image;
    }

    // The pop-up windows on the desktop drawn in the menu's look, oldest first.
    std::vector<juce::Component*> menuWindows()
    {
        std::vector<juce::Component*> windows;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent(i);
                c->isShowing() && &c->getLookAndFeel() == &menu().lookAndFeel.get())
                windows.push_back(c);
        return windows;
    }

    static constexpr int itemWidth = 180;
    static constexpr int itemHeight = 24;
    const juce::Rectangle<int> markArea{0, 0, itemHeight * 5 / 4, itemHeight};
    const juce::Rectangle<int> textArea{itemHeight * 5 / 4 + 2, 0, 100, itemHeight};

    TemporaryHome home;
    SmallProcessor processor;
    std::unique_ptr<SmallEditor> editor = std::make_unique<SmallEditor>(processor);
};

TEST_F(MenuLook, ItemsAreInkOnMetalAndCreamOnThePlateWhenHighlightedWithALampForTheChoice)
{
    const struct
    {
        bool highlighted;
        bool ticked;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "highlighted " << c.highlighted << ", ticked " << c.ticked);
        const auto image = drawItem(c.highlighted, c.ticked, false, "Circular");

        EXPECT_EQ(lampPixels(image, markArea) > 12, c.ticked);
        EXPECT_EQ(lampPixels(image, textArea), 0);

        // The highlight is the black plate; an item that is not highlighted leaves the metal showing.
        const auto background = image.getPixelAt(itemWidth - 6, itemHeight / 2);
        EXPECT_LE(channelDistance(background, c.highlighted ? QVA::MenuLookAndFeel::plate
                                                            : QVA::MenuLookAndFeel::aluminium),
                  2);

        const auto letters = c.highlighted ? QVA::MenuLookAndFeel::plateText : QVA::MenuLookAndFeel::ink;
        EXPECT_GT(pixelsNear(image, textArea, letters, 40), 20) << "the text is drawn in its colour";
        if (!c.highlighted)
        {
            EXPECT_EQ(pixelsNear(image, textArea, QVA::MenuLookAndFeel::plateText, 12), 0);
        }
    }
}

TEST_F(MenuLook, ASubMenuItemShowsItsArrowAndNoLamp)
{
    const auto plain = drawItem(false, false, false, "GUI Size");
    const auto withArrow = drawItem(false, false, true, "GUI Size");
    const juce::Rectangle<int> arrowArea{itemWidth - 20, 0, 20, itemHeight};
    EXPECT_EQ(pixelsNear(plain, arrowArea, QVA::MenuLookAndFeel::ink, 60), 0);
    EXPECT_GT(pixelsNear(withArrow, arrowArea, QVA::MenuLookAndFeel::ink, 60), 6);
    EXPECT_EQ(lampPixels(withArrow, markArea), 0);
}

TEST_F(MenuLook, TheOpenMenuAndItsSubMenusAreDrawnOnMetal)
{
    ASSERT_TRUE(hasDisplay()) << "needs an X display; run the tests under xvfb-run";
    menu().createResultHandler()(Choice::circular);
    // JUCE closes the pop-ups of a process that has no window in front.
    TestWindow window(*editor);
    window.component().toFront(true);
    pumpMessages(100);
    menu().show();
    pumpMessages(100);
    auto windows = menuWindows();
    ASSERT_EQ(windows.size(), 1u) << "the pop-up is drawn in the menu's look";
    auto* top = windows.front();

    // Down to "Knob Mode" (the first item) and right into its sub-menu, as the keyboard does.
    top->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    top->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    pumpMessages(100);
    windows = menuWindows();
    ASSERT_EQ(windows.size(), 2u) << "the sub-menu inherits the look";
    if (windows[0] != top)
        std::swap(windows[0], windows[1]);

    for (size_t i = 0; i < windows.size(); ++i)
    {
        const auto shot = windows[i]->createComponentSnapshot(windows[i]->getLocalBounds(), true, 1.0f);
        saveScreenshotIfAsked(shot, i == 0 ? "menu" : "menu-knob-mode");
        // Away from the items, inside the border: brushed metal, lit from above.
        const auto metal = shot.getPixelAt(shot.getWidth() - 2, shot.getHeight() / 2);
        EXPECT_LE(channelDistance(metal, QVA::MenuLookAndFeel::aluminium), 24) << "window " << i;
    }
    // The sub-menu of the knob mode shows the lamp at "Circular", its second item.
    const auto subMenu = windows[1]->createComponentSnapshot(windows[1]->getLocalBounds(), true, 1.0f);
    const auto half = subMenu.getHeight() / 2;
    EXPECT_EQ(lampPixels(subMenu, {0, 0, 30, half}), 0);
    EXPECT_GT(lampPixels(subMenu, {0, half, 30, subMenu.getHeight() - half}), 12);

    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();
}
} // namespace
