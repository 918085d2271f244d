/*
 * Reads the A/B comparison's two parts from atoms, writes the inactive setting back as a vector
 * body, and merges and applies partial updates. A read that fails gives an empty optional, which
 * mergeFrom and appliedTo then leave alone, so that part keeps its value.
 */
#include "OstrelMkIILv2Comparison.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OstrelMkIILv2
{
void ComparisonUpdate::mergeFrom(const ComparisonUpdate& later) noexcept
{
    // A later update wins only for the parts it holds: merging {slot 1} after {slot 0, setting}
    // gives slot 1 with the earlier setting.
    if (later.activeSlot)
        activeSlot = later.activeSlot;
    if (later.inactive)
        inactive = later.inactive;
}

Comparison ComparisonUpdate::appliedTo(Comparison comparison) const noexcept
{
    if (activeSlot)
        comparison.activeSlot = *activeSlot;
    if (inactive)
        comparison.inactive = *inactive;
    return comparison;
}

std::optional<int> readActiveSlot(LV2_URID type, const void* body, std::size_t size,
                                  const Urids& urids) noexcept
{
    if (type != urids.atomInt || size != sizeof(int32_t) || body == nullptr)
        return std::nullopt;
    int32_t slot = 0;
    std::memcpy(&slot, body, sizeof(slot));
    // As slotCount is 2, only 0 and 1 pass; 2 or -1 gives nothing.
    if (slot < 0 || slot >= slotCount)
        return std::nullopt;
    return static_cast<int>(slot);
}

std::optional<QVA::Setting> readInactiveSetting(LV2_URID type, const void* body, std::size_t size,
                                                const Urids& urids) noexcept
{
    if (type != urids.atomVector || body == nullptr || size != sizeof(SettingVectorBody))
        return std::nullopt;
    SettingVectorBody vector{};
    // Memory handed over by a host need not be aligned for floats.
    std::memcpy(&vector, body, sizeof(vector));
    if (vector.header.child_type != urids.atomFloat || vector.header.child_size != sizeof(float))
        return std::nullopt;
    if (!std::all_of(vector.values.begin(), vector.values.end(), [](float v) { return std::isfinite(v); }))
        return std::nullopt;
    // A zeroed setting already holds numValues equal to the parameter count, which the size check
    // above made the vector's length.
    auto setting = Comparison::zeroedSetting();
    std::transform(vector.values.begin(), vector.values.end(), setting.values.begin(),
                   [](float v) { return std::clamp(v, 0.0f, 1.0f); });
    return setting;
}

SettingVectorBody settingVector(const QVA::Setting& setting, const Urids& urids) noexcept
{
    SettingVectorBody vector{{static_cast<uint32_t>(sizeof(float)), urids.atomFloat}, {}};
    // A numValues below 0 copies nothing and one above the count copies only count values. The
    // array never overruns, and the rest stay 0 from its value-initialisation.
    const auto held = std::clamp(setting.numValues, 0, OstrelMkIIParameters::count);
    std::copy_n(setting.values.begin(), held, vector.values.begin());
    return vector;
}
} // namespace OstrelMkIILv2
