#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace krm
{
/** The deepest nesting of elements accepted in XML from outside (saved states, preset files, pasted text,
    the settings file). Everything this product writes nests fewer than ten levels. */
inline constexpr int maxOutsideXmlDepth = 256;

/** The most attributes one element may carry in XML from outside. Nothing this product writes has more than a few
    dozen on one element (a stored colour theme). */
inline constexpr int maxOutsideXmlAttributes = 1024;

/** The most distinct element and attribute names one document from outside may use. A saved state or a settings
    file uses fewer than a hundred; the parser keeps each new one for the rest of the process. */
inline constexpr int maxOutsideXmlNames = 4096;

/** The most bytes the parser may move while it builds the attribute values of one document from outside. It
    appends every entity and every run of text between two of them to the value, growing the value's storage by
    just that piece, so a value of n character references costs it about n²/2 bytes moved: a million "&#65;" in
    a preset name, a few kilobytes once compressed, would take it most of a minute. Nothing this product writes
    moves more than a few hundred kilobytes (a name or a category holds at most 256 characters). */
inline constexpr size_t maxOutsideXmlValueCopyBytes = size_t (1) << 24;

/** How deep juce::XmlDocument would nest elements while parsing `text` (1 for a lone root element, 0 when it
    would find none), measured without parsing: one pass over the text that reads it by the parser's own rules
    (comments, processing instructions, CDATA, quoted values, entities and the way it carries on after an
    error), so that no trick of quoting or escaping hides a level from the count.

    Returns limit + 1 as soon as the nesting goes beyond `limit`, and also for text the parser must not see at
    all: a document type declaration (the parser expands the entities declared there), a named entity that
    would be parsed as markup, and a character reference cut off at the very end (the parser reads past it).
    The parser recurses once per level, so a deep document would overflow the stack. */
int getXmlNestingDepth (const juce::String& text, int limit);

/** Whether parseOutsideXml hands `text` to the parser: it is not empty, the parser must see it (as for
    getXmlNestingDepth), it nests no deeper than maxOutsideXmlDepth, no element has more than
    maxOutsideXmlAttributes attributes, it uses no more than maxOutsideXmlNames distinct names and building its
    attribute values moves no more than maxOutsideXmlValueCopyBytes. Measured in the same single pass over the
    text, before any parsing: a text that is cheap to send but dear to parse (the parser slows down with every
    attribute of an element, with every new name and with every entity of a long value) costs no more than
    reading it. */
bool isAcceptableOutsideXml (const juce::String& text);

/** Parses XML that comes from outside: null when the text is empty, is not XML, or is refused by
    isAcceptableOutsideXml. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

/** Whether the first element's start tag, with all its attributes, ends within `text` (read by the parser's
    rules; false also for a document type declaration). Lets a reader refuse a document whose head alone is larger
    than anything we write after decoding only the beginning of it. */
bool hasWholeRootStartTag (const juce::String& text);

/** Whether an element's content stays within `limit`: its tag names, attribute names and values and texts,
    counted in characters, each element and attribute at least one. Stops counting once past the limit. */
bool isXmlWithinSize (const juce::XmlElement& element, size_t limit);
} // namespace krm
