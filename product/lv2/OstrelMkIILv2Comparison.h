#pragma once

#include "OstrelMkIILv2Uris.h"
#include "OstrelMkIIParameters.h"
#include "qva_base_processor/Setting.h"

#include <array>
#include <cstddef>
#include <optional>

namespace OstrelMkIILv2
{
// The A/B comparison as the LV2 client keeps it beside the ports: which of the two settings the
// control ports hold (0 = A, 1 = B) and the other, inactive setting, one value per parameter. The
// ports stay the active setting.
struct Comparison
{
    int activeSlot = 0;
    QVA::Setting inactive = zeroedSetting();

    // A setting that holds one value per parameter, each 0.
    static QVA::Setting zeroedSetting() noexcept
    {
        QVA::Setting setting;
        setting.numValues = OstrelMkIIParameters::count;
        return setting;
    }

    bool operator==(const Comparison& other) const
    {
        return activeSlot == other.activeSlot && inactive == other.inactive;
    }
    bool operator!=(const Comparison& other) const { return !(*this == other); }
};

inline constexpr int slotCount = 2;

// What a saved state or a message says about the comparison. A part it does not hold, or holds
// damaged, is empty and leaves that part as it was.
struct ComparisonUpdate
{
    std::optional<int> activeSlot;
    std::optional<QVA::Setting> inactive;

    bool isEmpty() const noexcept { return !activeSlot && !inactive; }
    void mergeFrom(const ComparisonUpdate& later) noexcept;
    Comparison appliedTo(Comparison comparison) const noexcept;
};

// The active slot from an atom's type and body: an atom:Int of 0 or 1, else nothing.
std::optional<int> readActiveSlot(LV2_URID type, const void* body, std::size_t size,
                                  const Urids& urids) noexcept;

// The inactive setting from an atom's type and body: an atom:Vector of exactly one atom:Float per
// parameter, else nothing. Values beyond 0..1 are limited to it; a value that is not a finite
// number makes the whole setting unreadable, as no value near it can be trusted either.
std::optional<QVA::Setting> readInactiveSetting(LV2_URID type, const void* body, std::size_t size,
                                                const Urids& urids) noexcept;

// A setting as an atom:Vector body of exactly one atom:Float per parameter, ready to store or forge;
// a parameter the setting holds no value for is 0.
struct SettingVectorBody
{
    LV2_Atom_Vector_Body header;
    std::array<float, OstrelMkIIParameters::count> values;
};
static_assert(sizeof(SettingVectorBody) ==
              sizeof(LV2_Atom_Vector_Body) + sizeof(float) * OstrelMkIIParameters::count);
SettingVectorBody settingVector(const QVA::Setting& setting, const Urids& urids) noexcept;
} // namespace OstrelMkIILv2
