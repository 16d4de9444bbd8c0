/*
 * Loads the embedded typefaces, shares one set of them among its users and draws text and icon
 * glyphs with them. createSharedInstance publishes the live holder through a static raw pointer,
 * which the static font getters read; without a holder they return a plain juce::Font.
 * setDefaultFont replaces the face behind the regular style, so the helpers that ask for that
 * style use the new face the next time they draw.
 */
#include "look/Fonts.h"

#include "core/EmbeddedResources.h"
#include "look/KrLook.h"

namespace cmn
{
namespace
{
// Makes the check and the creation in createSharedInstance one step, so two threads cannot each
// build a set.
juce::SpinLock sharedFontsLock;

// A weak pointer, so this record does not keep the faces loaded: they go with the last user's
// shared_ptr, and the next request loads them again.
std::weak_ptr<Fonts>& sharedFonts()
{
    static std::weak_ptr<Fonts> fonts;
    return fonts;
}

juce::Typeface::Ptr loadTextFace (EmbeddedFont font)
{
    const auto entry = getEmbeddedFontData (font);
    return createTypefaceFromGzip (entry.data, entry.storedSize, entry.fullSize);
}

// Returns null when the resource is not found; makeFont then falls back to the regular text face.
juce::Typeface::Ptr loadIconFace()
{
    const auto* entry = findEmbeddedResource (ResourceIds::iconFont);
    if (entry == nullptr)
        return nullptr;
    return createTypefaceFromGzip (entry->data, entry->storedSize, entry->fullSize);
}

bool isInstalledFamily (const juce::String& name)
{
    // FreeType matches family names exactly, so a name that is not listed would come back as a face
    // without glyphs and every character would be drawn by some unrelated fallback font.
    return juce::Font::findAllTypefaceNames().contains (name, false);
}
} // namespace

Fonts* Fonts::instance = nullptr;

Fonts::Fonts()
{
    juce::Typeface::setTypefaceCacheSize (8);

    interRegular = loadTextFace (EmbeddedFont::interRegular);
    defaultTypeface = interRegular;
    iconFont = loadIconFace();
    interBold = loadTextFace (EmbeddedFont::interBold);
    interSemiBold = loadTextFace (EmbeddedFont::interSemiBold);
    interTabular = loadTextFace (EmbeddedFont::interTabular);
}

Fonts::~Fonts()
{
    // Only the published holder clears the pointer, so destroying any other Fonts object leaves
    // the getters working.
    if (instance == this)
        instance = nullptr;
}

std::shared_ptr<Fonts> Fonts::createSharedInstance()
{
    const juce::SpinLock::ScopedLockType lock (sharedFontsLock);

    // lock() tests and takes ownership in one step, so the holder cannot be destroyed between the
    // check and the return.
    if (auto live = sharedFonts().lock())
        return live;

    auto created = std::make_shared<Fonts>();
    instance = created.get();
    sharedFonts() = created;
    return created;
}

// Falls back in two stages: from the requested face to the embedded regular one, and from there to
// JUCE's default font.
juce::Font Fonts::makeFont (const juce::Typeface::Ptr& face) const
{
    if (face != nullptr)
        return juce::Font (face);
    if (interRegular != nullptr)
        return juce::Font (interRegular);
    return {};
}

juce::Font Fonts::getFont (int style)
{
    if (instance == nullptr)
        return {};

    switch (style)
    {
    case regular:
        return instance->makeFont (instance->defaultTypeface);
    case bold:
        return instance->makeFont (instance->interBold);
    case semiBold:
        return instance->makeFont (instance->interSemiBold);
    // An unknown style gets JUCE's default font, not the embedded regular face.
    default:
        return {};
    }
}

// Takes a pointer to member, so a caller can name a face, such as &Fonts::iconFont, without having
// a holder at hand.
juce::Font Fonts::fontFor (juce::Typeface::Ptr Fonts::*face)
{
    if (instance == nullptr || face == nullptr)
        return {};
    return instance->makeFont (instance->*face);
}

juce::Typeface::Ptr Fonts::resolveDefaultFace (const juce::String& name) const
{
    // "Inter" is tested before the installed families, so the embedded face is used even where the
    // system has a family of that name.
    if (name.isEmpty() || name == "Inter" || !isInstalledFamily (name))
        return interRegular;

    // The height of 15 serves only to build a font for the lookup; just the typeface is kept, and
    // callers set their own height.
    auto face = juce::Font (name, "Regular", 15.0f).getTypefacePtr();
    return face != nullptr ? face : interRegular;
}

void Fonts::setDefaultFont (const juce::String& name)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();

    // The editor installs the shared look before anything asks for a default font; should another look be
    // the default, the live holder's default face and that look's sans-serif face still change.
    Fonts* holder = instance;
    if (auto* look = dynamic_cast<KrLook*> (&lookAndFeel))
        holder = look->getFonts();

    if (holder == nullptr)
        return;

    // The holder changes first because the look is then given the resolved face, which may be the
    // fallback and not the named family.
    holder->defaultTypeface = holder->resolveDefaultFace (name);
    lookAndFeel.setDefaultSansSerifTypeface (holder->defaultTypeface);
}

//==============================================================================
void drawIconGlyph (juce::Graphics& g, const juce::String& glyph, juce::Rectangle<int> area, juce::Colour colour,
                    int height)
{
    // A negative height means fit to the area: 24 pixels high gives a font height of 20.
    const auto fontHeight = height < 0 ? (float) area.getHeight() / 1.2f : (float) height;
    g.setColour (colour);
    g.setFont (Fonts::fontFor (&Fonts::iconFont).withHeight (fontHeight));
    // The last argument turns the ellipsis off, so a glyph too wide for its area is not replaced
    // by dots.
    g.drawText (glyph, area, juce::Justification::centred, false);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<float> area,
                      float height)
{
    g.setColour (colour);
    g.setFont (Fonts::getFont (Fonts::regular).withHeight (height));
    g.drawText (text, area, juce::Justification::centred, true);
}

void drawTextInDefaultFont (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour colour,
                            juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (Fonts::getFont (Fonts::regular).withHeight (15.0f));
    g.drawText (text, area, justification, true);
}

void drawFittedTextInDefaultFont (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                  juce::Colour colour, int maximumLines, float minimumHorizontalScale, float height,
                                  juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (Fonts::getFont (Fonts::regular).withHeight (height));
    // Text that is too long is wrapped up to maximumLines and squeezed no further than
    // minimumHorizontalScale, where the other text helpers shorten it with an ellipsis on a single
    // line.
    g.drawFittedText (text, area, justification, maximumLines, minimumHorizontalScale);
}

void drawTextWithFontStyle (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                            float fontHeight, juce::Colour colour, int style, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (Fonts::getFont (style).withHeight (fontHeight));
    g.drawText (text, x, y, width, height, justification, true);
}
} // namespace cmn
