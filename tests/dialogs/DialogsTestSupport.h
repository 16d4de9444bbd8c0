#pragma once

#include "core/DummyProcessor.h"
#include "dialogs/PropertiesPanel.h"
#include "look/LookTestSupport.h"
#include "support/JuceTestEnvironment.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Readable failure messages for the texts and lists these tests compare.
namespace juce
{
inline void PrintTo (const String& text, std::ostream* os)
{
    *os << '"' << text << '"';
}

inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{\"" << texts.joinIntoString ("\", \"") << "\"}";
}
} // namespace juce

namespace fmtest
{
/** A row that draws nothing and copies itself: enough to test panels and sections. */
class PlainRow : public cmn::PropertiesPanelProperty
{
public:
    explicit PlainRow (const juce::String& name, int height = defaultHeight)
        : cmn::PropertiesPanelProperty (name, height)
    {
    }

    cmn::PropertiesPanelProperty* clone() const override { return new PlainRow (getName(), preferredHeight); }
};

/** A processor with nothing but a latency: what the host audio page needs. */
struct MinimalProcessor : krm::DummyProcessor
{
    const juce::String getName() const override { return "minimal"; }
};

/** The first component of type T among the children of c, at any depth (c itself included). */
template <typename T>
T* findChildOfType (juce::Component& c)
{
    if (auto* found = dynamic_cast<T*> (&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = findChildOfType<T> (*child))
            return found;
    return nullptr;
}

/** Every component of type T at any depth below c, in depth-first order. */
template <typename T>
juce::Array<T*> findChildrenOfType (juce::Component& c)
{
    juce::Array<T*> found;
    for (auto* child : c.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.add (match);
        found.addArray (findChildrenOfType<T> (*child));
    }
    return found;
}

/** The names of the rows of a section, in order. */
inline juce::StringArray rowNames (const cmn::PropertiesPanel::SectionComponent& section)
{
    juce::StringArray names;
    for (auto* row : section.getRows())
        names.add (row->getName());
    return names;
}

/** The titles of a panel's sections, in order. */
inline juce::StringArray sectionTitles (const cmn::PropertiesPanel& panel)
{
    juce::StringArray titles;
    for (int i = 0; i < panel.getNumSections(); ++i)
        titles.add (panel.getSection (i)->getName());
    return titles;
}
} // namespace fmtest
