#pragma once

// A minimal LV2 host for the tests: loads the built binary with dlopen and connects every port of
// one instance to buffers of its own.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace Lv2TestHost
{
// The port layout the description declares (checked against the bundle's .ttl below).
enum Port : uint32_t
{
    inL = 0,
    inR,
    outL,
    outR,
    scL,
    scR,
    power,
    peakRec,
    gain,
    mode,
    vuLevel,
    extSidechain,
    emphasis,
    cellSelect,
    makeup,
    mix,
    gainReduction,
    latency,
    enabled,
    needle,
    portCount
};

class UridMap
{
public:
    LV2_URID map(const char* uri)
    {
        const auto [it, inserted] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        return it->second;
    }
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri)
                         { return static_cast<UridMap*>(h)->map(uri); }};

private:
    std::map<std::string, LV2_URID> ids;
};

// A symbol of the built plug-in binary, loaded once as a host loads it; null when it is missing.
inline void* pluginSymbol(const char* name)
{
    static void* library = dlopen(OSTREL_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? dlsym(library, name) : nullptr;
}

inline const LV2_Descriptor* pluginDescriptor()
{
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(pluginSymbol("lv2_descriptor"));
    return entry != nullptr ? entry(0) : nullptr;
}

// One hosted instance with its port buffers; controls start at the description's defaults.
class Hosted
{
public:
    // `extraFeature`, when given, is offered beside the URID map and the options.
    explicit Hosted(int maxBlock, double rate = 48000.0, const LV2_Feature* extraFeature = nullptr)
        : buffers(6, std::vector<float>(65536, 0.0f))
    {
        descriptor = pluginDescriptor();
        if (descriptor == nullptr)
            return;
        maxBlockValue = maxBlock;
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      urids.map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),
                      urids.map(LV2_ATOM__Int),
                      &maxBlockValue};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &urids.feature};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        const LV2_Feature* withOptions[] = {&mapFeature, &optionsFeature, extraFeature, nullptr};
        const LV2_Feature* none[] = {nullptr};
        handle =
            descriptor->instantiate(descriptor, rate, OSTREL_LV2_BUNDLE, maxBlock > 0 ? withOptions : none);
        if (handle == nullptr)
            return;

        controls = {1.0f, 0.0f, 25.0f, 0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.0f, 100.0f};
        for (uint32_t p = inL; p <= scR; ++p)
            descriptor->connect_port(handle, p, buffers[p].data());
        for (uint32_t p = power; p <= mix; ++p)
            descriptor->connect_port(handle, p, &controls[p - power]);
        descriptor->connect_port(handle, gainReduction, &meter);
        descriptor->connect_port(handle, latency, &latencyValue);
        descriptor->connect_port(handle, enabled, &enabledValue);
        descriptor->connect_port(handle, needle, &needleValue);
        descriptor->activate(handle);
    }

    ~Hosted()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }

    bool loaded() const { return handle != nullptr; }
    float& control(Port p) { return controls[p - power]; }
    void run(uint32_t n) { descriptor->run(handle, n); }

    // Plays n samples of a 1 kHz tone at `level` on both main inputs (and silence on the key).
    void playTone(uint32_t n, float level)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto x = level * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * (played + i) / 48000.0));
            buffers[inL][i] = buffers[inR][i] = x;
            buffers[scL][i] = buffers[scR][i] = 0.0f;
        }
        played += n;
        run(n);
    }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> buffers;
    std::array<float, 10> controls{};
    float meter = -1.0f;
    float latencyValue = -1.0f;
    float enabledValue = 1.0f;
    float needleValue = -1.0f;
    long played = 0;

private:
    UridMap urids;
    int32_t maxBlockValue = 0;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Feature mapFeature{}, optionsFeature{};
};
} // namespace Lv2TestHost
