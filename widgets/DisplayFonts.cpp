#include "widgets/DisplayFonts.h"

#include "core/EmbeddedResources.h"

namespace cmn
{
namespace
{
juce::Typeface::Ptr loadFace (EmbeddedFont font)
{
    const auto entry = getEmbeddedFontData (font);
    return createTypefaceFromGzip (entry.data, entry.storedSize, entry.fullSize);
}
} // namespace

juce::Font getDisplayFont (DisplayFace face, float height)
{
    // Loaded once and kept for the process: the faces are small and every display uses them.
    static const juce::Typeface::Ptr regular = loadFace (EmbeddedFont::interRegular);
    static const juce::Typeface::Ptr bold = loadFace (EmbeddedFont::interBold);

    const auto& typeface = face == DisplayFace::bold ? bold : regular;
    if (typeface == nullptr)
        return juce::Font (height, face == DisplayFace::bold ? juce::Font::bold : juce::Font::plain);

    return juce::Font (typeface).withHeight (height);
}
} // namespace cmn
