// The LV2 panel as a host embeds it: the UI of the built binary in a window of the test's own,
// reaching the plug-in instance through instance-access. A click on the panel is written back to
// the host inside touch gestures; a host's port change moves the panel and is not echoed back.
#include "Lv2TestHost.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

// Xlib's macros (None, Bool, Status ...) would break the test framework's headers, so it comes first.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace Lv2TestHost;

const LV2UI_Descriptor* uiDescriptor()
{
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(pluginSymbol("lv2ui_descriptor"));
    return entry != nullptr ? entry(0) : nullptr;
}

struct Written
{
    uint32_t port;
    float value;
};

// What the host sees of its UI: written port values, touch gestures and size requests.
struct HostSide
{
    std::vector<Written> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    std::pair<int, int> requestedSize{0, 0};

    static void write(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        if (format == 0 && size == sizeof(float))
            static_cast<HostSide*>(c)->writes.push_back({port, *static_cast<const float*>(buffer)});
    }
    static void touch(LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
    {
        static_cast<HostSide*>(h)->touches.emplace_back(port, grabbed);
    }
    static int resize(LV2UI_Feature_Handle h, int width, int height)
    {
        static_cast<HostSide*>(h)->requestedSize = {width, height};
        return 0;
    }
};

// A host keeps its own X error handler; without a window manager some window properties the
// panel asks for do not exist, and Xlib's default handler would end the process.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

class Lv2Ui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "needs an X display; run the tests under xvfb-run";
        XSetErrorHandler(ignoreXErrors);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1400, 400, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        ASSERT_TRUE(plugin.loaded());
        descriptor = uiDescriptor();
        ASSERT_NE(descriptor, nullptr);
    }

    void TearDown() override
    {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        if (display != nullptr)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    LV2UI_Handle open(bool withInstanceAccess)
    {
        instanceFeature = {LV2_INSTANCE_ACCESS_URI, plugin.handle};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        touchFeature = {LV2_UI__touch, &touch};
        resizeFeature = {LV2_UI__resize, &resize};
        const LV2_Feature* all[] = {&parentFeature, &touchFeature, &resizeFeature, &instanceFeature, nullptr};
        const LV2_Feature* noInstance[] = {&parentFeature, &touchFeature, &resizeFeature, nullptr};
        return descriptor->instantiate(descriptor, OSTREL_LV2_URI, OSTREL_LV2_BUNDLE, HostSide::write, &host,
                                       &widget, withInstanceAccess ? all : noInstance);
    }

    // The host's UI loop: the idle callback, a few dozen times a second.
    void idleFor(int milliseconds)
    {
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            EXPECT_EQ(idle->idle(ui), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Window panelWindow() const { return static_cast<Window>(reinterpret_cast<uintptr_t>(widget)); }

    void click(int x, int y)
    {
        for (const auto type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = panelWindow();
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            XSendEvent(display, panelWindow(), True,
                       type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            XSync(display, False);
            idleFor(150);
        }
    }

    // The panel's pixels in an area, as the X server holds them.
    std::vector<unsigned long> pixels(int x, int y, int w, int h)
    {
        std::vector<unsigned long> result;
        if (auto* image = XGetImage(display, panelWindow(), x, y, static_cast<unsigned>(w),
                                    static_cast<unsigned>(h), AllPlanes, ZPixmap))
        {
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    result.push_back(XGetPixel(image, i, j));
            XDestroyImage(image);
        }
        return result;
    }

    Display* display = nullptr;
    Window parent = 0;
    Hosted plugin{512};
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    HostSide host;
    LV2UI_Touch touch{&host, HostSide::touch};
    LV2UI_Resize resize{&host, HostSide::resize};
    LV2_Feature instanceFeature{}, parentFeature{}, touchFeature{}, resizeFeature{};
};

TEST_F(Lv2Ui, WithoutInstanceAccessTheHostKeepsItsGenericControls)
{
    EXPECT_EQ(open(false), nullptr);
}

TEST_F(Lv2Ui, EmbedsTheFixedSizePanelInTheHostsWindow)
{
    ui = open(true);
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(widget, nullptr);
    idleFor(300);
    EXPECT_EQ(host.requestedSize, std::make_pair(1280, 324));

    Window root = 0, windowParent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, panelWindow(), &root, &windowParent, &children, &count));
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(windowParent, parent);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, panelWindow(), &attributes));
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 324);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(Lv2Ui, AClickOnThePanelIsWrittenToTheHostInsideATouchGesture)
{
    ui = open(true);
    ASSERT_NE(ui, nullptr);
    idleFor(300);
    click(95, 229); // the Mode switch: "Compress" to "Limit"

    const std::vector<std::pair<uint32_t, bool>> gesture{{mode, true}, {mode, false}};
    EXPECT_EQ(host.touches, gesture);
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0].port, static_cast<uint32_t>(mode));
    EXPECT_EQ(host.writes[0].value, 1.0f) << "the port holds the choice index";
}

TEST_F(Lv2Ui, AHostPortChangeMovesThePanelWithoutAnEcho)
{
    ui = open(true);
    ASSERT_NE(ui, nullptr);
    idleFor(300);
    const auto knob = pixels(871, 147, 113, 112); // the big Peak Reduction knob

    const float full = 100.0f;
    descriptor->port_event(ui, peakRec, sizeof(float), 0, &full);
    idleFor(300);
    EXPECT_NE(pixels(871, 147, 113, 112), knob) << "the knob turned";
    EXPECT_TRUE(host.writes.empty()) << "a value from the host is not written back";
    EXPECT_TRUE(host.touches.empty());
}
} // namespace
