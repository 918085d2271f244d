// The LV2 panel as a host embeds it: the UI of the built binary in a window of the test's own,
// talking to the host through ports only. A click on the panel is written back to the host inside
// touch gestures; a host's port change moves the panel and is not echoed back; the sound follows
// the ports whatever the panel shows; the audio thread stays quiet while the panel is open.
#include "Lv2TestHost.h"
#include "Lv2TestMessages.h"
#include "support/AudioThreadCalls.h"
#include "support/XErrors.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

// Xlib's macros (None, Bool, Status ...) would break the test framework's headers, so it comes first.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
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

    // The panel's messages (atoms, in the event-transfer format) by port; written from the UI thread.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> messages;
    LV2_URID eventTransfer = 0;

    static void write(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        auto& self = *static_cast<HostSide*>(c);
        if (format == 0 && size == sizeof(float))
            self.writes.push_back({port, *static_cast<const float*>(buffer)});
        if (format != 0 && format == self.eventTransfer)
        {
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            self.messages.emplace_back(port, std::vector<uint8_t>(bytes, bytes + size));
        }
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

class Lv2Ui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            GTEST_SKIP() << "needs an X display; run the tests under xvfb-run";
        tolerateXErrors();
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

    // Opens the panel as a host does; with a scale factor, the host offers it as an option (and
    // its URID map, the plug-in's, for it), and the map alone when asked to.
    LV2UI_Handle open(bool withInstanceAccess, float scaleFactor = 0.0f, bool withUridMap = false)
    {
        host.eventTransfer = plugin.map(LV2_ATOM__eventTransfer);
        instanceFeature = {LV2_INSTANCE_ACCESS_URI, plugin.handle};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        touchFeature = {LV2_UI__touch, &touch};
        resizeFeature = {LV2_UI__resize, &resize};
        scale = scaleFactor;
        options[0] = {LV2_OPTIONS_INSTANCE,        0,     plugin.map(LV2_UI__scaleFactor), sizeof(float),
                      plugin.map(LV2_ATOM__Float), &scale};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, plugin.uridMap()};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        std::vector<const LV2_Feature*> features{&parentFeature, &touchFeature, &resizeFeature};
        if (withInstanceAccess)
            features.push_back(&instanceFeature);
        if (scaleFactor > 0.0f || withUridMap)
            features.push_back(&mapFeature);
        if (scaleFactor > 0.0f)
            features.push_back(&optionsFeature);
        features.push_back(nullptr);
        return descriptor->instantiate(descriptor, OSTREL_LV2_URI, OSTREL_LV2_BUNDLE, HostSide::write, &host,
                                       &widget, features.data());
    }

    void portEvent(uint32_t port, float value) { descriptor->port_event(ui, port, sizeof(float), 0, &value); }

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
    float scale = 0.0f;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Feature mapFeature{}, optionsFeature{};
};

TEST_F(Lv2Ui, WithoutInstanceAccessThePanelOpensWritesPortsAndShowsTheNeedlePort)
{
    ui = open(false);
    ASSERT_NE(ui, nullptr) << "the panel needs nothing of the plug-in instance";
    idleFor(300);
    click(95, 229); // the Mode switch: "Compress" to "Limit"
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0].port, static_cast<uint32_t>(mode));
    EXPECT_EQ(host.writes[0].value, 1.0f);

    // The VU meter's needle stands where the needle port says.
    const auto meterArea = [this] { return pixels(559, 101, 161, 75); };
    portEvent(needle, 0.1f);
    idleFor(200);
    const auto low = meterArea();
    portEvent(needle, 0.9f);
    idleFor(200);
    EXPECT_NE(meterArea(), low) << "the needle moved";
    portEvent(needle, 0.1f);
    idleFor(200);
    EXPECT_EQ(meterArea(), low) << "and came back";
}

TEST_F(Lv2Ui, AsksForTheWindowsSizeInPixelsAtEveryGuiSize)
{
    // The host's scale factor picks the nearest GUI size; without one the panel opens at M.
    const struct
    {
        float hostScale;
        int width, height;
    } cases[] = {{0.0f, 1280, 324}, {0.8f, 1024, 259}, {0.9f, 1152, 292}, {1.0f, 1280, 324},
                 {1.1f, 1408, 356}, {1.5f, 1920, 486}, {1.7f, 1920, 486}, {2.0f, 2560, 648}};
    for (const auto& c : cases)
    {
        host.requestedSize = {0, 0};
        ui = open(false, c.hostScale);
        ASSERT_NE(ui, nullptr);
        idleFor(300);
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(display, panelWindow(), &attributes));
        EXPECT_EQ(std::make_pair(attributes.width, attributes.height), std::make_pair(c.width, c.height))
            << "scale " << c.hostScale;
        EXPECT_EQ(host.requestedSize, std::make_pair(attributes.width, attributes.height))
            << "scale " << c.hostScale;
        EXPECT_EQ(attributes.map_state, IsViewable);
        Window root = 0, windowParent = 0, *children = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(XQueryTree(display, panelWindow(), &root, &windowParent, &children, &count));
        if (children != nullptr)
            XFree(children);
        EXPECT_EQ(windowParent, parent) << "embedded in the host's window";
        descriptor->cleanup(ui);
        ui = nullptr;
    }
}

TEST_F(Lv2Ui, TheSoundFollowsThePortsWhateverThePanelShows)
{
    // A host that keeps its own port value (as while automation plays) refuses the panel's write:
    // the sound stays that of the port. A late port event with an old value changes only the panel.
    Hosted twin{512};
    ASSERT_TRUE(twin.loaded());
    ui = open(false);
    ASSERT_NE(ui, nullptr);
    idleFor(300);
    click(133, 140); // the Power switch: on to off, refused
    ASSERT_FALSE(host.writes.empty());
    EXPECT_EQ(host.writes.back().port, static_cast<uint32_t>(power));
    EXPECT_EQ(host.writes.back().value, 0.0f);
    portEvent(peakRec, 0.0f);
    portEvent(power, 1.0f);
    idleFor(100);

    for (auto* h : {&plugin, &twin})
        h->control(peakRec) = 80.0f;
    for (int b = 0; b < 20; ++b)
    {
        plugin.playTone(512, 0.5f);
        twin.playTone(512, 0.5f);
        ASSERT_TRUE(std::equal(plugin.buffers[outL].begin(), plugin.buffers[outL].begin() + 512,
                               twin.buffers[outL].begin()))
            << "block " << b;
    }
}

TEST_F(Lv2Ui, TheAudioThreadNeitherAllocatesNorMakesSystemCallsWithThePanelOpen)
{
    ASSERT_TRUE(AudioThreadCalls::watchBinary("/OstrelMkII.so"));
    ui = open(false, 0.0f, true);
    ASSERT_NE(ui, nullptr);
    idleFor(200);

    // The host's audio thread moves every control every block; its UI thread hands the panel the
    // new port values and the needle, as a host does, and idles the panel. Comparison messages
    // flow both ways (the panel's, and more of a panel's kind every few blocks), and another
    // thread saves the state meanwhile, as a host's session save may.
    std::array<std::atomic<float>, mix - power + 1> shown{};
    std::atomic<float> needleShown{0.0f};
    std::atomic<bool> done{false};
    std::mutex exchange; // the test host's own queues between its threads
    std::vector<std::vector<uint8_t>> toPlugin, toPanel;
    int notificationsSeen = 0;
    AudioThreadCalls::reset();
    std::thread saver(
        [&]
        {
            while (!done)
            {
                plugin.save();
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    std::thread audio(
        [&]
        {
            for (int b = 0; b < 200; ++b)
            {
                {
                    const std::lock_guard<std::mutex> lock(exchange);
                    for (const auto& m : toPlugin)
                        plugin.send(*reinterpret_cast<const LV2_Atom*>(m.data()));
                    toPlugin.clear();
                }
                if (b % 3 == 0)
                    plugin.send(Lv2TestMessages::comparisonSet(
                                    *plugin.uridMap(), {b % 2, std::vector<float>(10, 0.01f * (b % 100))})
                                    .atom());
                if (b % 7 == 0)
                    plugin.send(Lv2TestMessages::comparisonGet(*plugin.uridMap()).atom());
                const auto phase = static_cast<float>(b % 17) / 16.0f;
                const float values[] = {b % 5 == 0 ? 0.0f : 1.0f,
                                        100.0f * phase,
                                        100.0f * (1.0f - phase),
                                        static_cast<float>(b % 2),
                                        static_cast<float>(b % 3),
                                        static_cast<float>((b / 2) % 2),
                                        phase,
                                        static_cast<float>(b % 3),
                                        -50.0f + 80.0f * phase,
                                        100.0f * (1.0f - phase)};
                for (uint32_t p = power; p <= mix; ++p)
                    plugin.control(static_cast<Port>(p)) = values[p - power];
                {
                    const AudioThreadCalls::ProcessScope inside;
                    plugin.playTone(512, 0.3f);
                }
                for (uint32_t p = power; p <= mix; ++p)
                    shown[p - power] = values[p - power];
                needleShown = plugin.needleValue;
                {
                    const std::lock_guard<std::mutex> lock(exchange);
                    for (auto& m : plugin.notified())
                        toPanel.push_back(std::move(m));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            done = true;
        });
    while (!done)
    {
        for (uint32_t p = power; p <= mix; ++p)
            portEvent(p, shown[p - power]);
        portEvent(needle, needleShown);
        {
            const std::lock_guard<std::mutex> lock(exchange);
            for (const auto& m : toPanel)
                descriptor->port_event(ui, notifications, static_cast<uint32_t>(m.size()), host.eventTransfer,
                                       m.data());
            notificationsSeen += static_cast<int>(toPanel.size());
            toPanel.clear();
            for (auto& [port, m] : host.messages)
                toPlugin.push_back(std::move(m));
            host.messages.clear();
        }
        idleFor(20);
    }
    audio.join();
    saver.join();
    EXPECT_GT(notificationsSeen, 20) << "the plug-in answered the requests";

    using AudioThreadCalls::counts;
    std::printf(
        "LV2 panel open, 200 blocks: %ld allocations, %ld system calls, %ld mutex locks (call sites:%s)\n",
        counts[AudioThreadCalls::allocation].load(), counts[AudioThreadCalls::systemCall].load(),
        counts[AudioThreadCalls::lock].load(), AudioThreadCalls::describe(AudioThreadCalls::lock).c_str());
    EXPECT_EQ(counts[AudioThreadCalls::allocation].load(), 0)
        << "call sites:" << AudioThreadCalls::describe(AudioThreadCalls::allocation);
    EXPECT_EQ(counts[AudioThreadCalls::systemCall].load(), 0)
        << "call sites:" << AudioThreadCalls::describe(AudioThreadCalls::systemCall);
}

TEST_F(Lv2Ui, ThePanelAsksForTheComparisonAndSendsNothingBackOfWhatThePluginTellsIt)
{
    ui = open(false, 0.0f, true);
    ASSERT_NE(ui, nullptr);
    idleFor(200);
    ASSERT_EQ(host.messages.size(), 1u) << "on opening, one request";
    EXPECT_EQ(host.messages[0].first, static_cast<uint32_t>(controlMessages));
    EXPECT_TRUE(Lv2TestMessages::isComparisonGet(*plugin.uridMap(), host.messages[0].second));

    // The host carries the request to the plug-in and its answer, and later the announcement of a
    // restored session, to the panel.
    const auto handOver = [this]
    {
        for (const auto& [port, m] : host.messages)
            plugin.send(*reinterpret_cast<const LV2_Atom*>(m.data()));
        host.messages.clear();
        plugin.playTone(64, 0.1f);
        const auto told = plugin.notified();
        for (const auto& m : told)
            descriptor->port_event(ui, notifications, static_cast<uint32_t>(m.size()), host.eventTransfer,
                                   m.data());
        idleFor(200);
        return told;
    };
    const auto answer = handOver();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_TRUE(Lv2TestMessages::readComparisonSet(*plugin.uridMap(), answer[0]).has_value());
    EXPECT_TRUE(host.messages.empty()) << "the plug-in's answer is not sent back";

    // A session saved elsewhere, restored into the plug-in the panel belongs to.
    Hosted elsewhere{512};
    ASSERT_TRUE(elsewhere.loaded());
    const Lv2TestMessages::Comparison restored{1, std::vector<float>(10, 0.25f)};
    elsewhere.send(Lv2TestMessages::comparisonSet(*elsewhere.uridMap(), restored).atom());
    elsewhere.playTone(64, 0.1f);
    ASSERT_EQ(plugin.restore(elsewhere.save()), LV2_STATE_SUCCESS);
    const auto announcement = handOver();
    ASSERT_EQ(announcement.size(), 1u);
    const auto told = Lv2TestMessages::readComparisonSet(*plugin.uridMap(), announcement[0]);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->slot, 1);
    EXPECT_EQ(told->values, restored.values);
    EXPECT_TRUE(host.messages.empty()) << "the announcement is not sent back";
    EXPECT_TRUE(host.writes.empty()) << "the panel's controls stay the ports'";
}

TEST_F(Lv2Ui, AClickOnThePanelIsWrittenToTheHostInsideATouchGesture)
{
    ui = open(false);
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
    ui = open(false);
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
