#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** The typefaces compiled into the program: four Inter faces, the icon font and a replaceable default face.

    One holder lives while any cmn::KrLook lives (each look keeps a shared reference to it); the last look
    to go releases the faces. `instance` lets drawing code reach the faces without holding a reference;
    it is only valid while some look-and-feel exists and is cleared when its holder dies.

    A face that failed to load stays null in its member. Fonts are always made through fontFor() or
    getFont(), which put Inter Regular (or JUCE's default font) in its place, because a juce::Font built
    on a null typeface pointer must never be drawn with.
*/
class Fonts
{
public:
    /** The style numbers of getFont() and drawTextWithFontStyle(). */
    enum Style
    {
        regular = 0,
        bold = 1,
        semiBold = 2
    };

    /** Inflates and loads every face. Prefer createSharedInstance(). */
    Fonts();
    ~Fonts();

    /** The live process-wide holder, or a new one when none is alive. Safe from any thread. */
    static std::shared_ptr<Fonts> createSharedInstance();

    /** A font of JUCE's default height on the face of a style: regular = the default face, bold = Inter
        Bold, semiBold = Inter SemiBold; any other number (or no live holder) gives juce::Font().
    */
    static juce::Font getFont (int style);

    /** A font on one of the holder's faces (for example `&Fonts::iconFont`), with the fallbacks above. */
    static juce::Font fontFor (juce::Typeface::Ptr Fonts::*face);

    /** A font on the given face; on Inter Regular when the face is null; juce::Font() when both are. */
    juce::Font makeFont (const juce::Typeface::Ptr& face) const;

    /** Chooses the default face by name: empty or "Inter" (exactly) is the embedded Inter Regular, as is a
        name that no installed font family carries; any other name is that system font. The face becomes
        the holder's defaultTypeface (of the default look-and-feel when it is a cmn::KrLook, else of the
        live holder) and the default look-and-feel's default sans-serif typeface. Message thread only.
    */
    static void setDefaultFont (const juce::String& name);

    /** The face setDefaultFont() would choose, with this holder's Inter Regular as the fallback. */
    juce::Typeface::Ptr resolveDefaultFace (const juce::String& name) const;

    juce::Typeface::Ptr defaultTypeface;
    juce::Typeface::Ptr interRegular;
    juce::Typeface::Ptr iconFont;
    juce::Typeface::Ptr interBold;
    juce::Typeface::Ptr interSemiBold;
    juce::Typeface::Ptr interTabular;

    /** The most recently created holder while it lives; null otherwise. */
    static Fonts* instance;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fonts)
};

/** Draws an icon glyph centred in the area in the icon font, at `height` (a negative height means the area's
    height / 1.2), without ellipsis. Leaves the font and colour set on the context, as do the others below.
*/
void drawIconGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<int> area, juce::Colour colour,
                    int height);

/** Draws text centred in the default face at `height`, with an ellipsis when it is too wide. */
void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<float> area,
                      float height);

/** Draws text in the default face at 15 with the justification, with an ellipsis when it is too wide. */
void drawTextInDefaultFont (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                            juce::Justification justification);

/** Draws fitted text (juce::Graphics::drawFittedText) in the default face at `height`. */
void drawFittedTextInDefaultFont (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                  juce::Colour colour, int maximumLines, float minimumHorizontalScale, float height,
                                  juce::Justification justification);

/** Draws text in the face of a cmn::Fonts::Style at `fontHeight`, with an ellipsis when it is too wide. */
void drawTextWithFontStyle (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                            float fontHeight, juce::Colour colour, int style, juce::Justification justification);
} // namespace cmn
