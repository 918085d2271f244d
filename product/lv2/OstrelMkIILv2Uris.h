#pragma once

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#ifndef OSTREL_LV2_URI
#error "OSTREL_LV2_URI must name the plug-in"
#endif

namespace OstrelMkIILv2
{
// The properties the plug-in keeps beside its ports, in its saved state and in the messages
// between panel and plug-in: named under the plug-in's URI.
inline constexpr const char* activeSlotUri = OSTREL_LV2_URI "#activeSlot"; // atom:Int, 0 = A, 1 = B
inline constexpr const char* inactiveSettingUri =
    OSTREL_LV2_URI "#inactiveSetting"; // atom:Vector of atom:Float
// The patch property the panel and the plug-in set and get: an object of both of the above.
inline constexpr const char* comparisonUri = OSTREL_LV2_URI "#comparison";
inline constexpr const char* comparisonTypeUri = OSTREL_LV2_URI "#Comparison";

// Every URID the plug-in and its panel use, mapped once when they are created (mapping may lock
// or allocate in the host, so never on the audio thread).
struct Urids
{
    Urids() = default; // all 0: no map, nothing mapped
    explicit Urids(const LV2_URID_Map& map)
        : atomInt(map.map(map.handle, LV2_ATOM__Int)), atomFloat(map.map(map.handle, LV2_ATOM__Float)),
          atomUrid(map.map(map.handle, LV2_ATOM__URID)), atomVector(map.map(map.handle, LV2_ATOM__Vector)),
          atomObject(map.map(map.handle, LV2_ATOM__Object)),
          atomEventTransfer(map.map(map.handle, LV2_ATOM__eventTransfer)),
          patchGet(map.map(map.handle, LV2_PATCH__Get)), patchSet(map.map(map.handle, LV2_PATCH__Set)),
          patchProperty(map.map(map.handle, LV2_PATCH__property)),
          patchValue(map.map(map.handle, LV2_PATCH__value)), activeSlot(map.map(map.handle, activeSlotUri)),
          inactiveSetting(map.map(map.handle, inactiveSettingUri)),
          comparison(map.map(map.handle, comparisonUri)),
          comparisonType(map.map(map.handle, comparisonTypeUri))
    {
    }

    LV2_URID atomInt = 0, atomFloat = 0, atomUrid = 0, atomVector = 0, atomObject = 0, atomEventTransfer = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID activeSlot = 0, inactiveSetting = 0, comparison = 0, comparisonType = 0;
};
} // namespace OstrelMkIILv2
