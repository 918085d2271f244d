/*
 * Keeps two stacks of named steps. record pushes onto the undo side, or merges into its last step,
 * and empties the redo side. undo and redo move the newest step across and return it for the owner
 * to apply.
 */
#include "EditHistory.h"

namespace QVA
{
void EditHistory::record(const juce::String& name, const EditSnapshot& before, const EditSnapshot& after,
                         const juce::String& joinedName, bool mayJoin)
{
    redoSteps.clear();
    // A merged step keeps its first before snapshot, so one undo returns to where the run of
    // joined steps began.
    if (mayJoin && joinedName.isNotEmpty() && !undoSteps.empty() &&
        undoSteps.back().joinedName == joinedName && undoSteps.back().after == before)
    {
        undoSteps.back().after = after;
        undoSteps.back().name = joinedName;
        return;
    }
    undoSteps.push_back({name, before, after, joinedName});
    while (static_cast<int>(undoSteps.size()) > capacity)
        undoSteps.pop_front();
}

const EditStep* EditHistory::undo()
{
    if (undoSteps.empty())
        return nullptr;
    redoSteps.push_back(std::move(undoSteps.back()));
    undoSteps.pop_back();
    return &redoSteps.back();
}

const EditStep* EditHistory::redo()
{
    if (redoSteps.empty())
        return nullptr;
    undoSteps.push_back(std::move(redoSteps.back()));
    redoSteps.pop_back();
    return &undoSteps.back();
}

void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
}
} // namespace QVA
