// The LV2 entry point of the plug-in's binary: the descriptor whose callbacks drive one
// OstrelMkIILv2::Instance each. The binary exports only lv2_descriptor and lv2ui_descriptor.
#include "OstrelMkIILv2Instance.h"
#include "OstrelMkIILv2Lifecycle.h"

#include <lv2/state/state.h>

#include <cstring>

#ifndef OSTREL_LV2_URI
#error "OSTREL_LV2_URI must name the plug-in"
#endif

namespace
{
using OstrelMkIILv2::Instance;

Instance* asInstance(LV2_Handle handle)
{
    return static_cast<Instance*>(handle);
}

// The host calls it off the audio thread; a picture that cannot be made is no picture.
const OstrelMkIILv2::InlineDisplayInterface inlineDisplayInterface{
    [](LV2_Handle h, uint32_t width, uint32_t maxHeight) -> OstrelMkIILv2::InlineDisplaySurface*
    {
        try
        {
            return asInstance(h)->renderInlineDisplay(width, maxHeight);
        }
        catch (...)
        {
            return nullptr;
        }
    }};

// The comparison beside the ports; the host calls these off the audio thread.
const LV2_State_Interface stateInterface{
    [](LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return asInstance(h)->saveState(store, handle); },
    [](LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return asInstance(h)->restoreState(retrieve, handle); }};

const LV2_Descriptor descriptor{
    OSTREL_LV2_URI,
    [](const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    { return OstrelMkIILv2::createGuarded([&] { return new Instance(rate, features); }); },
    [](LV2_Handle h, uint32_t port, void* data) { asInstance(h)->connectPort(port, data); },
    [](LV2_Handle h) { asInstance(h)->activate(); },
    [](LV2_Handle h, uint32_t n) { asInstance(h)->run(n); },
    [](LV2_Handle h) { asInstance(h)->deactivate(); },
    [](LV2_Handle h) { OstrelMkIILv2::deleteGuarded([h] { delete asInstance(h); }); },
    [](const char* uri) -> const void*
    {
        if (std::strcmp(uri, LV2_STATE__interface) == 0)
            return &stateInterface;
        return std::strcmp(uri, OstrelMkIILv2::inlineDisplayInterfaceUri) == 0 ? &inlineDisplayInterface
                                                                               : nullptr;
    },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
