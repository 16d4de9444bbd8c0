#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace krm
{
/** The deepest nesting of elements accepted in XML from outside (saved states, preset files, pasted text,
    the settings file). Everything this product writes nests fewer than ten levels. */
inline constexpr int maxOutsideXmlDepth = 256;

/** How deep juce::XmlDocument would nest elements while parsing `text` (1 for a lone root element, 0 when it
    would find none), measured without parsing: one pass over the text that reads it by the parser's own rules
    (comments, processing instructions, CDATA, quoted values, entities and the way it carries on after an
    error), so that no trick of quoting or escaping hides a level from the count.

    Returns limit + 1 as soon as the nesting goes beyond `limit`, and also for text the parser must not see at
    all: a document type declaration (the parser expands the entities declared there), a named entity that
    would be parsed as markup, and a character reference cut off at the very end (the parser reads past it).
    The parser recurses once per level, so a deep document would overflow the stack. */
int getXmlNestingDepth (const juce::String& text, int limit);

/** Parses XML that comes from outside: null when the text is empty, is not XML, declares a document type or
    nests deeper than maxOutsideXmlDepth (see getXmlNestingDepth). */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);
} // namespace krm
