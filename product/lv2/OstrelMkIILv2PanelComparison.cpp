#include "OstrelMkIILv2PanelComparison.h"

#include <algorithm>
#include <array>

namespace OstrelMkIILv2
{
namespace
{
// A forged message in memory aligned for atoms.
struct MessageBuffer
{
    alignas(8) std::array<uint8_t, largestMessageSize> bytes{};
    const LV2_Atom& atom() const { return *reinterpret_cast<const LV2_Atom*>(bytes.data()); }
};
} // namespace

PanelComparison::PanelComparison(QVA::EditSession& panelSession, LV2_URID_Map& map, Send send)
    : session(panelSession), urids(map), sendToPlugin(std::move(send))
{
    lv2_atom_forge_init(&forge, &map);
}

void PanelComparison::open()
{
    sentVersion = session.getComparisonVersion();
    MessageBuffer buffer;
    lv2_atom_forge_set_buffer(&forge, buffer.bytes.data(), buffer.bytes.size());
    if (forgeComparisonGet(forge, urids))
        sendToPlugin(buffer.atom());
}

void PanelComparison::poll()
{
    const auto version = session.getComparisonVersion();
    if (version == sentVersion)
        return;
    MessageBuffer buffer;
    lv2_atom_forge_set_buffer(&forge, buffer.bytes.data(), buffer.bytes.size());
    if (!forgeComparisonSet(forge, urids, current()))
        return;
    sentVersion = version;
    sendToPlugin(buffer.atom());
}

void PanelComparison::receive(const LV2_Atom* message, std::size_t size)
{
    const auto read = readMessage(message, size, urids);
    if (read.kind != MessageKind::set || read.update.isEmpty())
        return;
    const auto comparison = read.update.appliedTo(current());
    session.restoreComparison(comparison.activeSlot, comparison.inactive);
    // The plug-in speaks up when the panel opens (nothing to undo yet) or after the host restored
    // a state, which the panel's earlier steps no longer lead back from.
    session.clearHistory();
    // Taken from the plug-in, so nothing to tell it back.
    sentVersion = session.getComparisonVersion();
}

Comparison PanelComparison::current() const
{
    Comparison comparison;
    comparison.activeSlot = session.getActiveSlot();
    const auto inactive = session.getInactiveSetting();
    // One value per parameter, as the messages carry it.
    std::copy_n(inactive.values.begin(), std::clamp(inactive.numValues, 0, comparison.inactive.numValues),
                comparison.inactive.values.begin());
    return comparison;
}
} // namespace OstrelMkIILv2
