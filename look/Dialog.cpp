#include "look/Dialog.h"

namespace cmn
{
void deleteChildDialogs (juce::Component* parent)
{
    if (parent == nullptr)
        return;

    // A copy, so removing children does not disturb the walk.
    const auto children = parent->getChildren();

    for (auto* child : children)
    {
        if (auto* dialog = dynamic_cast<Dialog*> (child))
        {
            parent->removeChildComponent (dialog);
            delete dialog;
        }
        else
        {
            deleteChildDialogs (child);
        }
    }
}
} // namespace cmn
