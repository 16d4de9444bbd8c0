/*
 * Turns embedded resource bytes into JUCE images and drawables, with the SVG resource loader
 * handing its bytes on to the loader for raw data; a failure at any step gives a null result.
 */
#include "widgets/EmbeddedImages.h"

#include "core/EmbeddedResources.h"

namespace cmn
{
juce::Image loadImageResource (int id)
{
    if (id < 0)
        return {};

    juce::MemoryBlock bytes;
    if (!loadEmbeddedResource (id, bytes) || bytes.isEmpty())
        return {};

    return juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::Drawable> loadSvgDrawable (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    auto document = juce::parseXML (text);

    if (document == nullptr || !document->hasTagName ("svg"))
        return {};

    return juce::Drawable::createFromSVG (*document);
}

std::unique_ptr<juce::Drawable> loadSvgResource (int id)
{
    juce::MemoryBlock bytes;
    if (!loadEmbeddedResource (id, bytes))
        return {};

    // An empty resource needs no check of its own: loadSvgDrawable answers a size of zero with
    // null.
    return loadSvgDrawable (bytes.getData(), bytes.getSize());
}
} // namespace cmn
