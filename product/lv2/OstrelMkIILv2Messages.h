#pragma once

#include "OstrelMkIILv2Comparison.h"
#include "OstrelMkIILv2Uris.h"

// LV2's atom utilities declare loop variables in parentheses, which the project's warnings flag.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#pragma GCC diagnostic pop

#include <cstddef>

// The messages between the panel and the plug-in about the comparison, on the plug-in's atom
// ports. The panel sends a patch:Set of the comparison when its own changes and a patch:Get when
// it opens; the plug-in answers a patch:Get, and announces a restored state, with a patch:Set:
//   [] a patch:Set ; patch:property <#comparison> ;
//      patch:value [ a <#Comparison> ; <#activeSlot> 1 ; <#inactiveSetting> (ten floats) ] .
// Reading and writing allocate nothing and lock nothing: the plug-in does both on the audio thread.
namespace OstrelMkIILv2
{
// Room a forged message needs, as the event of a sequence, with some to spare.
inline constexpr std::size_t largestMessageSize = 256;

enum class MessageKind
{
    other, // not a message about the comparison, or one that cannot be read
    get,
    set
};

struct Message
{
    MessageKind kind = MessageKind::other;
    ComparisonUpdate update; // what a patch:Set holds, part by part
};

// The message an atom carries, reading no byte beyond `available` bytes from `atom`.
Message readMessage(const LV2_Atom* atom, std::size_t available, const Urids& urids) noexcept;

// Write the message at the forge's position; false when it did not fit.
bool forgeComparisonSet(LV2_Atom_Forge& forge, const Urids& urids, const Comparison& comparison) noexcept;
bool forgeComparisonGet(LV2_Atom_Forge& forge, const Urids& urids) noexcept;
} // namespace OstrelMkIILv2
