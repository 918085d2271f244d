#pragma once

// A minimal LV2 host for the tests: loads the built binary with dlopen and connects every port of
// one instance to buffers of its own, atom sequences included, and saves and restores its state
// as a host keeps it: property by property, each with its type, size and flags.
// LV2's atom utilities declare loop variables in parentheses, which the project's warnings flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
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
    controlMessages,
    notifications,
    portCount
};

class UridMap
{
public:
    // Thread-safe, as hosts' maps are: the tests map from their audio and UI threads alike.
    LV2_URID map(const char* uri)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto [it, inserted] = ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1));
        if (inserted)
            uris.push_back(uri);
        return it->second;
    }
    std::string unmap(LV2_URID id) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1] : "";
    }
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri)
                         { return static_cast<UridMap*>(h)->map(uri); }};

private:
    mutable std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// One property of a saved state, as a host stores it; keyed by the property's URI.
struct StoredValue
{
    std::string type;
    std::vector<uint8_t> bytes;
    uint32_t flags = 0;
};
using StoredState = std::map<std::string, StoredValue>;

// An atom sequence buffer of a port, aligned as atoms must be.
struct AtomBuffer
{
    static constexpr uint32_t capacity = 8192;
    alignas(8) std::array<uint8_t, capacity> bytes{};
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(bytes.data()); }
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
    // `extraFeature`, when given, is offered beside the URID map and the options; without a
    // maximum block size no options are offered, and with `offerNothing` not even the map.
    explicit Hosted(int maxBlock, double rate = 48000.0, const LV2_Feature* extraFeature = nullptr,
                    bool offerNothing = false)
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
        const LV2_Feature* mapOnly[] = {&mapFeature, nullptr};
        const LV2_Feature* none[] = {nullptr};
        handle = descriptor->instantiate(descriptor, rate, OSTREL_LV2_BUNDLE,
                                         offerNothing   ? none
                                         : maxBlock > 0 ? withOptions
                                                        : mapOnly);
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
        descriptor->connect_port(handle, controlMessages, controlIn.bytes.data());
        descriptor->connect_port(handle, notifications, notifyOut.bytes.data());
        clearControl();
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

    // One block, as a host runs it: the notification port offers its whole buffer beforehand, and
    // the messages sent to the plug-in are gone afterwards.
    void run(uint32_t n)
    {
        auto* out = notifyOut.sequence();
        out->atom.type = chunkType;
        out->atom.size = AtomBuffer::capacity - sizeof(LV2_Atom);
        descriptor->run(handle, n);
        clearControl();
    }

    // Appends a message (an atom) to the control port's sequence for the next block.
    bool send(const LV2_Atom& message)
    {
        auto* in = controlIn.sequence();
        const auto used = sizeof(LV2_Atom) + in->atom.size;
        const auto size = sizeof(LV2_Atom_Event) + message.size;
        if (used + lv2_atom_pad_size(static_cast<uint32_t>(size)) > AtomBuffer::capacity)
            return false;
        auto* event = reinterpret_cast<LV2_Atom_Event*>(controlIn.bytes.data() + used);
        event->time.frames = 0;
        std::memcpy(&event->body, &message, sizeof(LV2_Atom) + message.size);
        in->atom.size += lv2_atom_pad_size(static_cast<uint32_t>(size));
        return true;
    }

    // The messages the plug-in wrote in the last block, each a copy of its atom.
    std::vector<std::vector<uint8_t>> notified()
    {
        std::vector<std::vector<uint8_t>> messages;
        auto* out = notifyOut.sequence();
        if (out->atom.type != sequenceType)
            return messages;
        for (auto* event = lv2_atom_sequence_begin(&out->body);
             !lv2_atom_sequence_is_end(&out->body, out->atom.size, event);
             event = lv2_atom_sequence_next(event))
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&event->body);
            messages.emplace_back(bytes, bytes + sizeof(LV2_Atom) + event->body.size);
        }
        return messages;
    }

    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    }

    StoredState save()
    {
        StoredState state;
        Saving saving{this, &state};
        stateInterface()->save(
            handle,
            [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
               uint32_t flags)
            {
                auto& s = *static_cast<Saving*>(h);
                const auto* bytes = static_cast<const uint8_t*>(value);
                (*s.state)[s.host->urids.unmap(key)] = {
                    s.host->urids.unmap(type), {bytes, bytes + size}, flags};
                return LV2_STATE_SUCCESS;
            },
            &saving, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return state;
    }

    LV2_State_Status restore(const StoredState& state)
    {
        Restoring restoring{this, &state, {}};
        return stateInterface()->restore(
            handle,
            [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto& r = *static_cast<Restoring*>(h);
                const auto found = r.state->find(r.host->urids.unmap(key));
                if (found == r.state->end())
                    return nullptr;
                // The value is handed over from memory of the host's, as a host reads it from disk.
                r.copies.push_back(found->second.bytes);
                *size = found->second.bytes.size();
                *type = r.host->urids.map(found->second.type.c_str());
                *flags = found->second.flags;
                return r.copies.back().data();
            },
            &restoring, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    LV2_URID map(const char* uri) { return urids.map(uri); }
    LV2_URID_Map* uridMap() { return &urids.feature; }
    std::string unmap(LV2_URID id) const { return urids.unmap(id); }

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
    AtomBuffer controlIn, notifyOut;

private:
    struct Saving
    {
        Hosted* host;
        StoredState* state;
    };
    struct Restoring
    {
        Hosted* host;
        const StoredState* state;
        std::list<std::vector<uint8_t>> copies; // each stays where it is until restore returns
    };

    void clearControl()
    {
        auto* in = controlIn.sequence();
        in->atom.type = sequenceType;
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
    }

    UridMap urids;
    // Mapped beforehand: a block of the host's allocates nothing of its own.
    LV2_URID chunkType = urids.map(LV2_ATOM__Chunk), sequenceType = urids.map(LV2_ATOM__Sequence);
    int32_t maxBlockValue = 0;
    std::array<LV2_Options_Option, 2> options{};
    LV2_Feature mapFeature{}, optionsFeature{};
};
} // namespace Lv2TestHost
