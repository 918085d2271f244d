#pragma once

#include <lv2/atom/atom.h>

#include <cstddef>
#include <cstdint>

// Walks the items of an atom container that came from outside (a host's event sequence, a
// message's object), reading no byte beyond the container's declared size nor beyond the bytes the
// caller knows to be readable. An item is a fixed header that ends in an atom's header (an event's
// time, a property's key and context), the atom's body and padding to 8 bytes. The walk ends at
// the first item whose header or body does not fit in what remains. An empty atom is a whole item
// (an event may carry a type without a body) and is visited; its reader refuses what it cannot use.
// Nothing here allocates or locks: the plug-in walks its control port on the audio thread.
namespace OstrelMkIILv2
{
class AtomItemWalk
{
public:
    // `container` heads `available` readable bytes (null or fewer than an atom's header: no items).
    // Its body holds `bodyHeaderSize` bytes before the first item, and an item's header, up to and
    // including its atom's header, is `itemHeaderSize` bytes.
    AtomItemWalk(const LV2_Atom* container, std::size_t available, std::size_t bodyHeaderSize,
                 std::size_t itemHeaderSize) noexcept;

    // The next item that lies wholly inside, or null once the walk has ended.
    const uint8_t* next() noexcept;

private:
    const uint8_t* position = nullptr;
    const uint8_t* end = nullptr;
    std::size_t itemHeaderSize = 0;
};

// Calls visit(event) for each whole event of a sequence of which `available` bytes are readable.
template <typename Visit>
void forEachEvent(const LV2_Atom_Sequence* sequence, std::size_t available, Visit&& visit) noexcept
{
    AtomItemWalk walk(sequence != nullptr ? &sequence->atom : nullptr, available,
                      sizeof(LV2_Atom_Sequence_Body), sizeof(LV2_Atom_Event));
    while (const auto* item = walk.next())
        visit(*reinterpret_cast<const LV2_Atom_Event*>(item));
}

// Calls visit(key, value) for each whole property of an object of which `available` bytes are
// readable.
template <typename Visit>
void forEachProperty(const LV2_Atom_Object* object, std::size_t available, Visit&& visit) noexcept
{
    AtomItemWalk walk(object != nullptr ? &object->atom : nullptr, available, sizeof(LV2_Atom_Object_Body),
                      sizeof(LV2_Atom_Property_Body));
    while (const auto* item = walk.next())
    {
        const auto& property = *reinterpret_cast<const LV2_Atom_Property_Body*>(item);
        visit(property.key, property.value);
    }
}
} // namespace OstrelMkIILv2
