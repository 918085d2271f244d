#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace OstrelMkIILv2
{
// The data of the host feature with this URI, or null when the host does not offer it.
inline const void* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// The host's option with this key, with its type's URID, or null when the host gives none (or
// offers no URID map to name it with).
struct FoundOption
{
    const LV2_Options_Option* option = nullptr;
    LV2_URID_Map* map = nullptr;

    bool hasType(const char* typeUri) const
    {
        return option != nullptr && option->type == map->map(map->handle, typeUri);
    }
};

inline FoundOption findOption(const LV2_Feature* const* features, const char* keyUri)
{
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map)));
    const auto* options = static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return {};
    const auto key = map->map(map->handle, keyUri);
    for (const auto* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key && o->value != nullptr)
            return {o, map};
    return {};
}
} // namespace OstrelMkIILv2
