#pragma once

#include "OstrelMkIILv2Messages.h"
#include "OstrelMkIILv2Uris.h"
#include "qva_base_processor/EditSession.h"

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <functional>

namespace OstrelMkIILv2
{
// The panel's side of the A/B comparison. The panel's own edit session holds the comparison the user
// works with; this keeps it and the plug-in's in step through the plug-in's message ports: it asks
// for the plug-in's when the panel opens, sends the panel's whenever it changed, and takes the one
// the plug-in announces (its answer, or a restored session) without making an undo step of it.
class PanelComparison
{
public:
    // `send` hands a message to the host for the plug-in's control port.
    using Send = std::function<void(const LV2_Atom& message)>;

    PanelComparison(QVA::EditSession& panelSession, LV2_URID_Map& map, Send send);

    // The panel opened: what it has now is not news, and the plug-in's comparison is asked for.
    void open();
    // On the panel's timer: a comparison the user changed since the last look goes to the plug-in.
    void poll();
    // A message from the plug-in's notification port, `size` bytes of it readable.
    void receive(const LV2_Atom* message, std::size_t size);

private:
    Comparison current() const;

    QVA::EditSession& session;
    Urids urids;
    LV2_Atom_Forge forge{};
    Send sendToPlugin;
    int sentVersion = 0;
};
} // namespace OstrelMkIILv2
