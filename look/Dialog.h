#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** Marks a component as a dialog that deleteChildDialogs() disposes of. */
class Dialog : public juce::Component
{
public:
    Dialog() = default;
    ~Dialog() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

/** Removes every cmn::Dialog below the parent (at any depth) and deletes it; other components stay. */
void deleteChildDialogs (juce::Component* parent);
} // namespace cmn
