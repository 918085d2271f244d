// Loads the built LV2 binary as a minimal host does (dlopen, lv2_descriptor, the URID map and
// options features) and drives it through its ports only: the audio thread's work allocates
// nothing for every block size up to the host's maximum, the meter and latency outputs, bypass,
// in-place buffers, and no thread of the plug-in's own waking up while the panel is closed.
#include "Lv2TestHost.h"
#include "support/AllocationCounting.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Lv2TestHost;

long allocationsSoFar()
{
    return AllocationCounting::newCalls.load()
#if defined(OSTREL_TEST_COUNT_MALLOC)
           + AllocationCounting::mallocCalls.load()
#endif
        ;
}

TEST(Lv2Client, DescriptorNamesThePluginAndItsPortsMatchTheDescription)
{
    const auto* descriptor = pluginDescriptor();
    ASSERT_NE(descriptor, nullptr) << dlerror();
    EXPECT_STREQ(descriptor->URI, OSTREL_LV2_URI);
    EXPECT_NE(descriptor->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr)
        << "the comparison is kept beside the ports";

    std::ifstream ttl(std::string(OSTREL_LV2_BUNDLE) + "/OstrelMkII.ttl");
    const std::string text((std::istreambuf_iterator<char>(ttl)), std::istreambuf_iterator<char>());
    // Every port, in the order hosts store in their sessions.
    const char* const symbols[portCount] = {"in_l",     "in_r",           "out_l",    "out_r",       "sc_l",
                                            "sc_r",     "power",          "peak_rec", "gain",        "mode",
                                            "vu_level", "ext_sidechain",  "emphasis", "cell_select", "makeup",
                                            "mix",      "gain_reduction", "latency",  "enabled",     "needle",
                                            "control",  "notify"};
    for (uint32_t index = 0; index < portCount; ++index)
    {
        const auto* symbol = symbols[index];
        EXPECT_NE(text.find("lv2:index " + std::to_string(index) + " ;\n\t\tlv2:symbol \"" + symbol + "\""),
                  std::string::npos)
            << symbol;
    }
}

TEST(Lv2Client, ReportsLatencyAndAMeterThatRisesUnderALoudTone)
{
    Hosted plugin(512);
    ASSERT_TRUE(plugin.loaded());
    for (int b = 0; b < 20; ++b)
        plugin.playTone(512, 0.0f);
    EXPECT_EQ(plugin.latencyValue, 32.0f);
    EXPECT_NEAR(plugin.meter, 0.0f, 1.0e-3f) << "no reduction at rest, in dB";
    const auto restingNeedle = plugin.needleValue;
    EXPECT_GT(restingNeedle, 0.5f) << "the needle at rest, showing gain reduction";

    plugin.control(peakRec) = 100.0f;
    for (int b = 0; b < 100; ++b)
        plugin.playTone(512, 0.5f);
    EXPECT_GT(plugin.meter, 3.0f) << "full peak reduction on a loud tone, in dB";
    EXPECT_LE(plugin.meter, 20.0f);
    EXPECT_LT(plugin.needleValue, restingNeedle - 0.1f) << "the needle falls with the gain";

    // Bypassed, the output carries no reduction, and the meter says so.
    plugin.enabledValue = 0.0f;
    for (int b = 0; b < 4; ++b)
        plugin.playTone(512, 0.5f);
    EXPECT_EQ(plugin.meter, 0.0f);
}

namespace
{
// The mixer-strip picture's ABI, as hosts that draw one define it.
struct InlineSurface
{
    unsigned char* data;
    int width, height, stride;
};
struct InlineQueueDraw
{
    void* handle;
    void (*queueDraw)(void*);
};
struct InlineInterface
{
    InlineSurface* (*render)(LV2_Handle, uint32_t, uint32_t);
};

// How much of a row of the picture shows the red bar of the reduction.
double redFraction(const InlineSurface& s)
{
    const auto* row = reinterpret_cast<const uint32_t*>(s.data + s.stride * (s.height / 2));
    int red = 0;
    for (int x = 0; x < s.width; ++x)
    {
        const auto r = (row[x] >> 16) & 0xff, g = (row[x] >> 8) & 0xff;
        red += r > 150 && g < 80 ? 1 : 0;
    }
    return static_cast<double>(red) / s.width;
}
} // namespace

TEST(Lv2Client, DrawsTheGainReductionInTheMixerStripOnlyWhenTheHostAsks)
{
    const auto* interface = static_cast<const InlineInterface*>(
        pluginDescriptor()->extension_data("http://harrisonconsoles.com/lv2/inlinedisplay#interface"));
    ASSERT_NE(interface, nullptr);

    std::atomic<int> redraws{0};
    InlineQueueDraw queue{&redraws, [](void* h) { ++*static_cast<std::atomic<int>*>(h); }};
    const LV2_Feature queueFeature{"http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw", &queue};
    Hosted plugin(512, 48000.0, &queueFeature);
    ASSERT_TRUE(plugin.loaded());
    for (int b = 0; b < 20; ++b)
        plugin.playTone(512, 0.0f);
    const auto atRest = redraws.load();
    for (int b = 0; b < 20; ++b)
        plugin.playTone(512, 0.0f);
    EXPECT_EQ(redraws.load(), atRest) << "nothing moved, nothing to redraw";

    auto* surface = interface->render(plugin.handle, 160, 100);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->width, 160);
    EXPECT_GT(surface->height, 0);
    EXPECT_LE(surface->height, 100);
    EXPECT_GE(surface->stride, 4 * surface->width);
    EXPECT_LT(redFraction(*surface), 0.02) << "no reduction at rest";

    plugin.control(peakRec) = 100.0f;
    for (int b = 0; b < 100; ++b)
        plugin.playTone(512, 0.5f);
    EXPECT_GT(redraws.load(), atRest) << "the reduction moved";
    surface = interface->render(plugin.handle, 160, 100);
    ASSERT_NE(surface, nullptr);
    EXPECT_NEAR(redFraction(*surface), plugin.meter / 20.0 * 0.9, 0.1)
        << "the bar shows " << plugin.meter << " dB";

    // Without the host's feature there is nothing to draw.
    Hosted plain(512);
    ASSERT_TRUE(plain.loaded());
    EXPECT_EQ(interface->render(plain.handle, 160, 100), nullptr);
}

TEST(Lv2Client, AnAbsurdHostMaximumBlockSizeIsLimitedInsteadOfAllocatedFor)
{
    // Announced as a 32-bit option: taken as given, the buffers for it would need 32 GiB.
    Hosted plugin(std::numeric_limits<int32_t>::max());
    ASSERT_TRUE(plugin.loaded());
    for (int b = 0; b < 4; ++b)
        plugin.playTone(8192, 0.5f);
    EXPECT_TRUE(std::isfinite(plugin.buffers[outL][8191]));
    EXPECT_GT(std::abs(plugin.buffers[outL][8191]), 0.0f);
}

TEST(Lv2Client, ControlPortsThatAreNotNumbersKeepTheSettingAndInfinitiesReachTheEnds)
{
    // A host's NaN keeps the previous setting; +inf and -inf act as the ends of the port's range.
    struct Case
    {
        Port port;
        float value, actsAs; // actsAs NaN: the previous setting stays
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{peakRec, nan, nan},    {peakRec, inf, 100.0f}, {makeup, nan, nan},
                          {makeup, -inf, -50.0f}, {makeup, inf, 30.0f},   {cellSelect, inf, 2.0f},
                          {mix, -inf, 0.0f}};
    for (const auto& c : cases)
    {
        Hosted poisoned(256), expected(256);
        ASSERT_TRUE(poisoned.loaded() && expected.loaded());
        for (auto* h : {&poisoned, &expected})
        {
            h->control(peakRec) = 60.0f;
            h->control(makeup) = 5.0f;
            h->playTone(256, 0.5f);
        }
        poisoned.control(c.port) = c.value;
        if (!std::isnan(c.actsAs))
            expected.control(c.port) = c.actsAs;
        for (int b = 0; b < 40; ++b)
        {
            poisoned.playTone(256, 0.5f);
            expected.playTone(256, 0.5f);
            ASSERT_TRUE(std::equal(poisoned.buffers[outL].begin(), poisoned.buffers[outL].begin() + 256,
                                   expected.buffers[outL].begin()))
                << "port " << c.port << " value " << c.value << " block " << b;
        }
    }
}

TEST(Lv2Client, DisabledIsTheInputDelayedBy32SamplesAndInPlaceBuffersWork)
{
    Hosted plugin(256);
    ASSERT_TRUE(plugin.loaded());
    plugin.enabledValue = 0.0f;
    // The host hands the same buffer in and out, as LV2 allows.
    plugin.descriptor->connect_port(plugin.handle, outL, plugin.buffers[inL].data());
    plugin.descriptor->connect_port(plugin.handle, outR, plugin.buffers[inR].data());
    std::vector<float> input, output;
    for (int b = 0; b < 6; ++b)
    {
        // Blocks of varying length, one longer than the announced maximum.
        const uint32_t n = b == 3 ? 700 : 100 + 37 * static_cast<uint32_t>(b);
        for (uint32_t i = 0; i < n; ++i)
        {
            plugin.buffers[inL][i] = plugin.buffers[inR][i] =
                std::sin(0.01f * static_cast<float>(input.size()));
            input.push_back(plugin.buffers[inR][i]);
        }
        plugin.run(n);
        output.insert(output.end(), plugin.buffers[inR].begin(), plugin.buffers[inR].begin() + n);
    }
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_NEAR(output[i], i < 32 ? 0.0f : input[i - 32], 1.0e-6f) << "sample " << i;
}

TEST(Lv2Client, SwitchingEnabledCrossfadesWithoutAClick)
{
    Hosted plugin(512);
    ASSERT_TRUE(plugin.loaded());
    // Full peak reduction on a loud tone: the processed signal is far quieter than the input, so an
    // abrupt switch would jump by several times a sample's natural step.
    plugin.control(peakRec) = 100.0f;
    plugin.control(gain) = 10.0f;
    std::vector<float> input, output;
    const auto play = [&](int blocks, uint32_t n)
    {
        for (int b = 0; b < blocks; ++b)
        {
            plugin.playTone(n, 0.5f);
            input.insert(input.end(), plugin.buffers[inL].begin(), plugin.buffers[inL].begin() + n);
            output.insert(output.end(), plugin.buffers[outL].begin(), plugin.buffers[outL].begin() + n);
        }
    };
    play(100, 480);
    const auto steps = [&](size_t from, size_t to)
    {
        float largest = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            largest = std::max(largest, std::abs(output[i] - output[i - 1]));
        return largest;
    };
    const auto naturalStep = 0.5f * static_cast<float>(2.0 * M_PI * 1000.0 / 48000.0);

    plugin.enabledValue = 0.0f;
    const auto switchedOff = output.size();
    play(4, 7); // short blocks: the fade spans several of them
    play(20, 480);
    EXPECT_LT(steps(switchedOff - 100, switchedOff + 1000), 1.2f * naturalStep);
    for (size_t i = switchedOff + 1000; i < output.size(); ++i)
        ASSERT_EQ(output[i], input[i - 32]) << "bypassed: the input delayed by 32 samples, sample " << i;

    plugin.enabledValue = 1.0f;
    const auto switchedOn = output.size();
    play(20, 480);
    EXPECT_LT(steps(switchedOn - 100, switchedOn + 1000), 1.2f * naturalStep);
}

TEST(Lv2Client, EnablingAgainFadesFromTheDelayedInputToTheProcessedSignalAsIfNeverBypassed)
{
    // A low tone shows a stale history at once: the processed signal of an instance that was never
    // bypassed, faded in over 10 ms from the input delayed by the latency, is what must be heard.
    constexpr uint32_t block = 480;
    constexpr double rate = 48000.0;
    const auto fadeSamples = static_cast<int>(0.01 * rate);
    for (const double bypassSeconds : {0.05, 0.5, 2.0})
    {
        Hosted bypassed(512), steady(512);
        ASSERT_TRUE(bypassed.loaded() && steady.loaded());
        long position = 0;
        std::vector<float> delayed(32, 0.0f);
        const auto play =
            [&](int blocks, std::vector<float>* ours, std::vector<float>* reference, std::vector<float>* dry)
        {
            for (int b = 0; b < blocks; ++b)
            {
                for (uint32_t i = 0; i < block; ++i)
                {
                    const auto x =
                        0.5f * static_cast<float>(std::sin(2.0 * M_PI * 200.0 * (position + i) / rate));
                    for (auto* h : {&bypassed, &steady})
                    {
                        h->buffers[inL][i] = h->buffers[inR][i] = x;
                        h->buffers[scL][i] = h->buffers[scR][i] = 0.0f;
                    }
                    delayed.push_back(x);
                }
                position += block;
                bypassed.run(block);
                steady.run(block);
                if (ours != nullptr)
                {
                    ours->insert(ours->end(), bypassed.buffers[outL].begin(),
                                 bypassed.buffers[outL].begin() + block);
                    reference->insert(reference->end(), steady.buffers[outL].begin(),
                                      steady.buffers[outL].begin() + block);
                    dry->insert(dry->end(), delayed.end() - block - 32, delayed.end() - 32);
                }
            }
        };
        play(100, nullptr, nullptr, nullptr);
        bypassed.enabledValue = 0.0f;
        play(static_cast<int>(bypassSeconds * rate / block), nullptr, nullptr, nullptr);
        bypassed.enabledValue = 1.0f;
        std::vector<float> ours, reference, dry;
        play(10, &ours, &reference, &dry);

        double worst = 0.0;
        for (size_t i = 0; i < ours.size(); ++i)
        {
            const auto bypassWeight = std::max(0.0, 1.0 - static_cast<double>(i + 1) / fadeSamples);
            const auto ideal = reference[i] + (dry[i] - reference[i]) * bypassWeight;
            worst = std::max(worst, std::abs(static_cast<double>(ours[i]) - ideal));
        }
        EXPECT_LT(20.0 * std::log10(worst + 1e-30), -80.0) << "after " << bypassSeconds << " s bypassed";
    }
}

struct BlockCase
{
    int hostMaximum; // 0: the host announces none
    std::vector<uint32_t> sizes;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << "host maximum " << c.hostMaximum;
}

class Lv2ClientRealtime : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(Lv2ClientRealtime, RunNeverAllocatesForAnyBlockSizeWhileEveryControlMoves)
{
    const auto& param = GetParam();
    const auto before = allocationsSoFar();
    Hosted plugin(param.hostMaximum);
    ASSERT_TRUE(plugin.loaded());
    EXPECT_GT(allocationsSoFar(), before) << "the counting sees the plug-in's own allocations";

    // Every block changes every control over its range, and bypass now and then.
    const auto work = [&](int block, uint32_t n)
    {
        const float phase = static_cast<float>(block % 17) / 16.0f;
        plugin.control(power) = block % 5 == 0 ? 0.0f : 1.0f;
        plugin.control(peakRec) = 100.0f * phase;
        plugin.control(gain) = 100.0f * (1.0f - phase);
        plugin.control(mode) = static_cast<float>(block % 2);
        plugin.control(vuLevel) = static_cast<float>(block % 3);
        plugin.control(extSidechain) = static_cast<float>((block / 2) % 2);
        plugin.control(emphasis) = phase;
        plugin.control(cellSelect) = static_cast<float>(block % 3);
        plugin.control(makeup) = -50.0f + 80.0f * phase;
        plugin.control(mix) = 100.0f * (1.0f - phase);
        plugin.enabledValue = block % 4 == 1 ? 0.0f : 1.0f;
        for (auto& channel : plugin.buffers)
            for (uint32_t i = 0; i < n; ++i)
                channel[i] =
                    0.5f * std::sin(0.01f * static_cast<float>(i + n * static_cast<uint32_t>(block)));
        plugin.run(n);
    };
    work(0, 64); // the first block forwards every control once, as any later block may

    const auto start = allocationsSoFar();
    int block = 1;
    for (const auto n : param.sizes)
        for (int repeat = 0; repeat < 3; ++repeat)
            work(block++, n);
    EXPECT_EQ(allocationsSoFar() - start, 0);
}

INSTANTIATE_TEST_SUITE_P(
    BlockSizes, Lv2ClientRealtime,
    ::testing::Values(BlockCase{4096, {1, 2, 3, 31, 64, 255, 256, 1000, 2048, 4095, 4096, 1, 4096}},
                      BlockCase{128, {1, 127, 128, 129, 1000, 4096, 1}},
                      BlockCase{0, {1, 512, 8192, 3, 20000, 8192}}),
    [](const auto& info) { return "HostMaximum" + std::to_string(info.param.hostMaximum); });

// Context switches of every thread of this process except the calling one.
long otherThreadsSwitches()
{
    long total = 0;
    const auto self = std::to_string(gettid());
    if (auto* dir = opendir("/proc/self/task"))
    {
        while (auto* entry = readdir(dir))
        {
            if (entry->d_name[0] == '.' || self == entry->d_name)
                continue;
            std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                    line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    total += std::stol(line.substr(line.find(':') + 1));
        }
        closedir(dir);
    }
    return total;
}

// Wake-ups per second of the process's other threads over one second of a host's audio cycle
// (a block every 10 ms, played on this thread).
double otherThreadsWakeupsPerSecond(Hosted& plugin)
{
    const auto before = otherThreadsSwitches();
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < 100; ++b)
    {
        plugin.playTone(480, 0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(otherThreadsSwitches() - before) / seconds;
}

TEST(Lv2Client, NoThreadOfThePluginPollsWhileThePanelIsClosed)
{
    Hosted plugin(512);
    ASSERT_TRUE(plugin.loaded());
    plugin.playTone(512, 0.1f);

    const auto wakeups = otherThreadsWakeupsPerSecond(plugin);
    RecordProperty("otherThreadWakeupsPerSecond", std::to_string(wakeups));
    std::printf("wake-ups of the plug-in's other threads: %.1f per second\n", wakeups);
    EXPECT_LT(wakeups, 30.0);

    // The same measurement sees a thread that polls every millisecond, as a plug-in message
    // thread that sleeps between empty queue checks does.
    std::atomic<bool> stop{false};
    std::thread poller(
        [&stop]
        {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    const auto withPoller = otherThreadsWakeupsPerSecond(plugin);
    stop = true;
    poller.join();
    std::printf("with a 1 ms polling thread: %.1f per second\n", withPoller);
    EXPECT_GT(withPoller, 300.0);
}
} // namespace
