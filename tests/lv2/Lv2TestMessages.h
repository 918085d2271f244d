#pragma once

// The plug-in's comparison messages as the tests write and read them, with LV2's own forge and
// the property URIs as the plug-in's description names them: a patch:Set of <#comparison> whose
// value holds <#activeSlot> (atom:Int) and <#inactiveSetting> (atom:Vector of atom:Float).
#include "Lv2TestHost.h"

// LV2's atom utilities declare loop variables in parentheses, which the project's warnings flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#pragma GCC diagnostic pop

#include <array>
#include <optional>
#include <vector>

namespace Lv2TestMessages
{
inline constexpr const char* activeSlotUri = OSTREL_LV2_URI "#activeSlot";
inline constexpr const char* inactiveSettingUri = OSTREL_LV2_URI "#inactiveSetting";
inline constexpr const char* comparisonUri = OSTREL_LV2_URI "#comparison";

struct Comparison
{
    int slot = 0;
    std::vector<float> values;
};

struct Forged
{
    alignas(8) std::array<uint8_t, 1024> bytes{};
    const LV2_Atom& atom() const { return *reinterpret_cast<const LV2_Atom*>(bytes.data()); }
};

// A patch:Set of the comparison; `childType` names the vector's element type, so that tests can
// also send what the plug-in must not take.
inline Forged comparisonSet(LV2_URID_Map& map, const Comparison& c, const char* childType = LV2_ATOM__Float)
{
    Forged forged;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, forged.bytes.data(), forged.bytes.size());
    const auto id = [&](const char* uri) { return map.map(map.handle, uri); };
    LV2_Atom_Forge_Frame message, value;
    lv2_atom_forge_object(&forge, &message, 0, id(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, id(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, id(comparisonUri));
    lv2_atom_forge_key(&forge, id(LV2_PATCH__value));
    lv2_atom_forge_object(&forge, &value, 0, id(OSTREL_LV2_URI "#Comparison"));
    lv2_atom_forge_key(&forge, id(activeSlotUri));
    lv2_atom_forge_int(&forge, c.slot);
    lv2_atom_forge_key(&forge, id(inactiveSettingUri));
    lv2_atom_forge_vector(&forge, sizeof(float), id(childType), static_cast<uint32_t>(c.values.size()),
                          c.values.data());
    lv2_atom_forge_pop(&forge, &value);
    lv2_atom_forge_pop(&forge, &message);
    return forged;
}

// Whether a message is a patch:Get of the comparison.
inline bool isComparisonGet(LV2_URID_Map& map, const std::vector<uint8_t>& bytes)
{
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(bytes.data());
    if (object->atom.type != map.map(map.handle, LV2_ATOM__Object) ||
        object->body.otype != map.map(map.handle, LV2_PATCH__Get))
        return false;
    const LV2_Atom* property = nullptr;
    lv2_atom_object_get(object, map.map(map.handle, LV2_PATCH__property), &property, 0);
    return property != nullptr && property->type == map.map(map.handle, LV2_ATOM__URID) &&
           reinterpret_cast<const LV2_Atom_URID*>(property)->body == map.map(map.handle, comparisonUri);
}

// A patch:Get of the comparison, or with no property (everything).
inline Forged comparisonGet(LV2_URID_Map& map, bool namingTheProperty = true)
{
    Forged forged;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, forged.bytes.data(), forged.bytes.size());
    LV2_Atom_Forge_Frame message;
    lv2_atom_forge_object(&forge, &message, 0, map.map(map.handle, LV2_PATCH__Get));
    if (namingTheProperty)
    {
        lv2_atom_forge_key(&forge, map.map(map.handle, LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, map.map(map.handle, comparisonUri));
    }
    lv2_atom_forge_pop(&forge, &message);
    return forged;
}

// The comparison a message holds, when it is a complete patch:Set of it.
inline std::optional<Comparison> readComparisonSet(LV2_URID_Map& map, const std::vector<uint8_t>& bytes)
{
    struct
    {
        LV2_URID_Map& m;
        LV2_URID map(const char* uri) { return m.map(m.handle, uri); }
    } host{map};
    const auto* atom = reinterpret_cast<const LV2_Atom*>(bytes.data());
    if (atom->type != host.map(LV2_ATOM__Object))
        return std::nullopt;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != host.map(LV2_PATCH__Set))
        return std::nullopt;
    const LV2_Atom *property = nullptr, *value = nullptr;
    lv2_atom_object_get(object, host.map(LV2_PATCH__property), &property, host.map(LV2_PATCH__value), &value,
                        0);
    if (property == nullptr || property->type != host.map(LV2_ATOM__URID) ||
        reinterpret_cast<const LV2_Atom_URID*>(property)->body != host.map(comparisonUri) ||
        value == nullptr || value->type != host.map(LV2_ATOM__Object))
        return std::nullopt;
    const LV2_Atom *slot = nullptr, *setting = nullptr;
    lv2_atom_object_get(reinterpret_cast<const LV2_Atom_Object*>(value), host.map(activeSlotUri), &slot,
                        host.map(inactiveSettingUri), &setting, 0);
    if (slot == nullptr || slot->type != host.map(LV2_ATOM__Int) || setting == nullptr ||
        setting->type != host.map(LV2_ATOM__Vector))
        return std::nullopt;
    const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(setting);
    if (vector->body.child_type != host.map(LV2_ATOM__Float) || vector->body.child_size != sizeof(float))
        return std::nullopt;
    const auto* first = reinterpret_cast<const float*>(vector + 1);
    const auto count = (vector->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
    return Comparison{reinterpret_cast<const LV2_Atom_Int*>(slot)->body, {first, first + count}};
}

// The comparison a saved state holds, when both properties are there in the types the plug-in
// writes.
inline std::optional<Comparison> savedComparison(const Lv2TestHost::StoredState& state)
{
    const auto slot = state.find(activeSlotUri);
    const auto setting = state.find(inactiveSettingUri);
    if (slot == state.end() || setting == state.end() || slot->second.type != LV2_ATOM__Int ||
        slot->second.bytes.size() != sizeof(int32_t) || setting->second.type != LV2_ATOM__Vector ||
        setting->second.bytes.size() < sizeof(LV2_Atom_Vector_Body))
        return std::nullopt;
    Comparison c;
    std::memcpy(&c.slot, slot->second.bytes.data(), sizeof(int32_t));
    c.values.resize((setting->second.bytes.size() - sizeof(LV2_Atom_Vector_Body)) / sizeof(float));
    std::memcpy(c.values.data(), setting->second.bytes.data() + sizeof(LV2_Atom_Vector_Body),
                c.values.size() * sizeof(float));
    return c;
}
} // namespace Lv2TestMessages
