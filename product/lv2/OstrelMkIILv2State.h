#pragma once

#include "OstrelMkIILv2Comparison.h"
#include "OstrelMkIILv2Uris.h"

#include <lv2/state/state.h>

// The plug-in's state beyond its ports, through the host's state interface: the comparison's
// active slot (atom:Int) and inactive setting (atom:Vector of atom:Float), both plain portable data.
namespace OstrelMkIILv2
{
LV2_State_Status saveComparison(const Comparison& comparison, LV2_State_Store_Function store,
                                LV2_State_Handle handle, const Urids& urids) noexcept;

// What the saved state holds of the comparison. A property that is missing (a preset, or a session
// from before the comparison was saved) leaves that part as it was; when either property is of
// another type or size or holds a value that is no number, nothing of the comparison is restored.
ComparisonUpdate restoredComparison(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                    const Urids& urids) noexcept;
} // namespace OstrelMkIILv2
