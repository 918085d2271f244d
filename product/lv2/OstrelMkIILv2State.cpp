/*
 * Stores the comparison's slot and inactive setting as two plain, portable state properties and
 * reads them back. On restore, each property found is checked through the shared readers, and a
 * damaged part voids the whole update.
 */
#include "OstrelMkIILv2State.h"

namespace OstrelMkIILv2
{
LV2_State_Status saveComparison(const Comparison& comparison, LV2_State_Store_Function store,
                                LV2_State_Handle handle, const Urids& urids) noexcept
{
    constexpr uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const int32_t slot = comparison.activeSlot;
    const auto inactive = settingVector(comparison.inactive, urids);
    // Both stores are attempted even when the first fails.
    const auto slotStatus = store(handle, urids.activeSlot, &slot, sizeof(slot), urids.atomInt, flags);
    const auto settingStatus =
        store(handle, urids.inactiveSetting, &inactive, sizeof(inactive), urids.atomVector, flags);
    // The slot's failure is reported first.
    return slotStatus != LV2_STATE_SUCCESS ? slotStatus : settingStatus;
}

ComparisonUpdate restoredComparison(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                    const Urids& urids) noexcept
{
    ComparisonUpdate update;
    bool damaged = false;
    // Each retrieve overwrites size, type and flags, so both lookups share them.
    std::size_t size = 0;
    uint32_t type = 0, flags = 0;
    if (const auto* slot = retrieve(handle, urids.activeSlot, &size, &type, &flags))
    {
        update.activeSlot = readActiveSlot(type, slot, size, urids);
        damaged = damaged || !update.activeSlot;
    }
    if (const auto* inactive = retrieve(handle, urids.inactiveSetting, &size, &type, &flags))
    {
        update.inactive = readInactiveSetting(type, inactive, size, urids);
        damaged = damaged || !update.inactive;
    }
    // Slot and setting belong together: one damaged part makes the other no more trustworthy.
    return damaged ? ComparisonUpdate{} : update;
}
} // namespace OstrelMkIILv2
