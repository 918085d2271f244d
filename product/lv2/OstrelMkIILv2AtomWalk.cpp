/*
 * Walks an atom container's items within bounds. The constructor fixes the first item and the end,
 * at the smaller of the declared and readable sizes. Each call to next() checks one item's header
 * and body against what remains before it steps past that item.
 */
#include "OstrelMkIILv2AtomWalk.h"

#include <algorithm>
#include <cstring>

namespace OstrelMkIILv2
{
AtomItemWalk::AtomItemWalk(const LV2_Atom* container, std::size_t available, std::size_t bodyHeaderSize,
                           std::size_t itemHeaderSize_) noexcept
    : itemHeaderSize(itemHeaderSize_)
{
    if (container == nullptr || available < sizeof(LV2_Atom))
        return;
    const auto declared = sizeof(LV2_Atom) + static_cast<std::size_t>(container->size);
    // A size the sender overstates is cut to what the caller can read: declared 400 with 256
    // available gives an extent of 256.
    const auto extent = std::min(declared, available);
    const auto firstItem = sizeof(LV2_Atom) + bodyHeaderSize;
    if (extent < firstItem)
        return;
    const auto* start = reinterpret_cast<const uint8_t*>(container);
    position = start + firstItem;
    end = start + extent;
}

const uint8_t* AtomItemWalk::next() noexcept
{
    const auto remaining = static_cast<std::size_t>(end - position);
    if (remaining < itemHeaderSize)
        return nullptr;
    LV2_Atom atom;
    // The atom's header is the last sizeof(LV2_Atom) bytes of the item's header; it is copied out
    // rather than read through a cast of a host's pointer.
    std::memcpy(&atom, position + itemHeaderSize - sizeof(LV2_Atom), sizeof(atom));
    const auto bodySize = static_cast<std::size_t>(atom.size);
    if (bodySize > remaining - itemHeaderSize)
    {
        position = end;
        return nullptr;
    }
    const auto* item = position;
    // The last item need not be followed by its padding.
    const auto padded = itemHeaderSize + ((bodySize + 7) & ~std::size_t{7});
    // With an item header of 16 and a body of 5, padded is 16 + 8 = 24; if only 21 bytes remain,
    // the walk moves 21 and stands at end.
    position += std::min(padded, remaining);
    return item;
}
} // namespace OstrelMkIILv2
