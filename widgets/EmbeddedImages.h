#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** The embedded image of a resource id, decoded by the format JUCE detects in its bytes. A negative id, an id
    without a resource and bytes no image format reads give a null image.
*/
juce::Image loadImageResource (int id);

/** A drawable of an SVG document held as UTF-8 bytes; null when the bytes are no XML, the top element is not
    "svg" or JUCE cannot turn the document into a drawable.
*/
std::unique_ptr<juce::Drawable> loadSvgDrawable (const void* data, size_t size);

/** The SVG document of an embedded resource as a drawable; null without the resource or a readable document. */
std::unique_ptr<juce::Drawable> loadSvgResource (int id);
} // namespace cmn
