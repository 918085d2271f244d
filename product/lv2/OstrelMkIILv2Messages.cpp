/*
 * Reads and writes the patch messages about the A/B comparison. readMessage first checks that the
 * atom is an object lying within the readable bytes, walks its properties with forEachProperty,
 * and for a patch:Set passes the patch:value to readComparison. readComparison checks each part
 * through readActiveSlot and readInactiveSetting, and drops both if either part is damaged. The
 * two forge functions write the same shapes at the forge's current position and report whether
 * they fit.
 */
#include "OstrelMkIILv2Messages.h"
#include "OstrelMkIILv2AtomWalk.h"

#include <cstdint>

namespace OstrelMkIILv2
{
namespace
{
// The object an atom is, when it is one and lies within `available` bytes.
const LV2_Atom_Object* asObject(const LV2_Atom* atom, std::size_t available, const Urids& urids) noexcept
{
    // The header and object body must be readable before the type or size is looked at.
    if (atom == nullptr || available < sizeof(LV2_Atom_Object) || atom->type != urids.atomObject)
        return nullptr;
    // The declared size must hold the object body (id and otype) and stay within the bytes left
    // after the header; with 40 bytes available, the size may be at most 32.
    if (atom->size < sizeof(LV2_Atom_Object_Body) || atom->size > available - sizeof(LV2_Atom))
        return nullptr;
    return reinterpret_cast<const LV2_Atom_Object*>(atom);
}

ComparisonUpdate readComparison(const LV2_Atom& value, const Urids& urids) noexcept
{
    ComparisonUpdate update;
    // The value is read within its own header plus its declared size.
    const auto available = sizeof(LV2_Atom) + value.size;
    const auto* object = asObject(&value, available, urids);
    if (object == nullptr)
        return update;
    bool damaged = false;
    forEachProperty(object, available,
                    [&](LV2_URID key, const LV2_Atom& v)
                    {
                        if (key == urids.activeSlot)
                        {
                            // The body starts right after the 8-byte header, so &v + 1 points at
                            // it.
                            update.activeSlot = readActiveSlot(v.type, &v + 1, v.size, urids);
                            damaged = damaged || !update.activeSlot;
                        }
                        else if (key == urids.inactiveSetting)
                        {
                            update.inactive = readInactiveSetting(v.type, &v + 1, v.size, urids);
                            damaged = damaged || !update.inactive;
                        }
                    });
    // As in a saved state, the two parts are taken together or not at all.
    return damaged ? ComparisonUpdate{} : update;
}

bool isUrid(const LV2_Atom& atom, LV2_URID urid, const Urids& urids) noexcept
{
    // The type and size are checked before the body is read as a URID.
    return atom.type == urids.atomUrid && atom.size == sizeof(LV2_URID) &&
           reinterpret_cast<const LV2_Atom_URID&>(atom).body == urid;
}
} // namespace

Message readMessage(const LV2_Atom* atom, std::size_t available, const Urids& urids) noexcept
{
    Message message;
    const auto* object = asObject(atom, available, urids);
    if (object == nullptr || (object->body.otype != urids.patchGet && object->body.otype != urids.patchSet))
        return message;

    // A patch:Get without a property asks for everything, which here is the comparison.
    bool aboutComparison = object->body.otype == urids.patchGet;
    const LV2_Atom* value = nullptr;
    forEachProperty(object, available,
                    [&](LV2_URID key, const LV2_Atom& v)
                    {
                        // A later patch:property overrides an earlier one, and any property other
                        // than the comparison makes the message other, even for a patch:Get.
                        if (key == urids.patchProperty)
                            aboutComparison = isUrid(v, urids.comparison, urids);
                        else if (key == urids.patchValue)
                            value = &v;
                    });
    if (!aboutComparison)
        return message;
    if (object->body.otype == urids.patchGet)
    {
        message.kind = MessageKind::get;
        return message;
    }
    // A patch:Set that names the comparison but carries no patch:value is left as other.
    if (value == nullptr)
        return message;
    message.kind = MessageKind::set;
    // The kind stays set even when the update comes back empty, so the caller must check the
    // update.
    message.update = readComparison(*value, urids);
    return message;
}

bool forgeComparisonSet(LV2_Atom_Forge& forge, const Urids& urids, const Comparison& comparison) noexcept
{
    LV2_Atom_Forge_Frame message, value;
    // The forge gives 0 when its buffer has no room for the object header.
    if (lv2_atom_forge_object(&forge, &message, 0, urids.patchSet) == 0)
        return false;
    lv2_atom_forge_key(&forge, urids.patchProperty);
    lv2_atom_forge_urid(&forge, urids.comparison);
    lv2_atom_forge_key(&forge, urids.patchValue);
    // Only the inner object and the vector are checked; a full forge also refuses the keys in
    // between.
    const auto opened = lv2_atom_forge_object(&forge, &value, 0, urids.comparisonType) != 0;
    lv2_atom_forge_key(&forge, urids.activeSlot);
    lv2_atom_forge_int(&forge, comparison.activeSlot);
    lv2_atom_forge_key(&forge, urids.inactiveSetting);
    const auto inactive = settingVector(comparison.inactive, urids);
    const auto written =
        lv2_atom_forge_vector(&forge, inactive.header.child_size, inactive.header.child_type,
                              static_cast<uint32_t>(inactive.values.size()), inactive.values.data()) != 0;
    // Only a frame that was pushed is popped, which keeps the forge's frame stack balanced.
    if (opened)
        lv2_atom_forge_pop(&forge, &value);
    lv2_atom_forge_pop(&forge, &message);
    return opened && written;
}

bool forgeComparisonGet(LV2_Atom_Forge& forge, const Urids& urids) noexcept
{
    LV2_Atom_Forge_Frame message;
    if (lv2_atom_forge_object(&forge, &message, 0, urids.patchGet) == 0)
        return false;
    lv2_atom_forge_key(&forge, urids.patchProperty);
    const auto written = lv2_atom_forge_urid(&forge, urids.comparison) != 0;
    lv2_atom_forge_pop(&forge, &message);
    return written;
}
} // namespace OstrelMkIILv2
