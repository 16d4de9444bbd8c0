/*
 * Checks the lifetime of the shared look and its font holder, the choice of typeface for each
 * style, and the helpers that draw text or remove dialogs. A test usually creates the shared look
 * first, since the static font functions work through the holder that the look keeps alive. Once
 * the last owner is gone the static pointers are null and font requests fall back to the
 * framework's default. Tests that alter the shared faces or the framework's default look put them
 * back, so that later tests start from the same state.
 */
#include "look/Dialog.h"
#include "look/LookTestSupport.h"

namespace
{
using fmtest::LookFixture;

bool isInterRegular (const juce::Typeface::Ptr& face)
{
    // A null face yields false, so a missing typeface fails the expectation instead of crashing
    // the test.
    return face != nullptr && face->getName() == "Inter" && face->getStyle() == "Regular";
}

TEST (SharedLook, OwnersShareOneLookAndOneFontHolderUntilTheLastLetsGo)
{
    auto first = cmn::KrLook::createSharedInstance();
    auto second = cmn::KrLook::createSharedInstance();
    // Built directly instead of through the shared instance, yet it uses the same font holder.
    cmn::LookWithCurrentTheme variant;

    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (cmn::KrLook::getSharedInstance(), first.get());
    EXPECT_EQ (first->getFonts(), variant.getFonts());
    EXPECT_EQ (cmn::Fonts::instance, first->getFonts());

    // Kept for comparing addresses only; it is never dereferenced.
    const auto* oldLook = first.get();
    first.reset();
    EXPECT_EQ (cmn::KrLook::getSharedInstance(), oldLook); // still held by the second owner
    // The variant is still in scope here, so the null that follows shows that it does not count as
    // an owner of the shared look.
    second.reset();

    // Nobody holds the look any more: no pointer to a dead instance is handed out.
    EXPECT_EQ (cmn::KrLook::getSharedInstance(), nullptr);
}

TEST (SharedLook, AfterTheLastOwnerAFreshLookLoadsFreshFaces)
{
    juce::Typeface* oldFace = nullptr;
    {
        auto look = cmn::KrLook::createSharedInstance();
        // Taken as a raw pointer so that the test does not keep the face alive past the block.
        oldFace = look->getFonts()->interBold.get();
        ASSERT_NE (oldFace, nullptr);
    }
    EXPECT_EQ (cmn::Fonts::instance, nullptr);
    // Without a holder the request for bold still returns a usable font, in the framework's
    // default typeface.
    EXPECT_EQ (cmn::Fonts::getFont (cmn::Fonts::bold).getTypefaceName(), juce::Font().getTypefaceName());

    auto look = cmn::KrLook::createSharedInstance();
    ASSERT_NE (look->getFonts(), nullptr);
    EXPECT_EQ (cmn::Fonts::instance, look->getFonts());
    EXPECT_TRUE (isInterRegular (look->getFonts()->interRegular));
}

TEST (SharedLook, TheHolderLoadsEveryEmbeddedFace)
{
    auto look = cmn::KrLook::createSharedInstance();
    const auto& fonts = *look->getFonts();

    EXPECT_TRUE (isInterRegular (fonts.interRegular));
    // The default face starts as the very same object as the regular one, not as a second load of
    // it.
    EXPECT_EQ (fonts.defaultTypeface.get(), fonts.interRegular.get());
    ASSERT_NE (fonts.iconFont, nullptr);
    EXPECT_EQ (fonts.iconFont->getName(), juce::String ("FuzzMarlin Icons"));
    ASSERT_NE (fonts.interBold, nullptr);
    EXPECT_EQ (fonts.interBold->getStyle(), juce::String ("Bold"));
    ASSERT_NE (fonts.interSemiBold, nullptr);
    // Spaces are dropped so that both "Semi Bold" and "SemiBold" pass.
    EXPECT_EQ (fonts.interSemiBold->getStyle().removeCharacters (" "), juce::String ("SemiBold"));
    ASSERT_NE (fonts.interTabular, nullptr);

    // Tabular figures: every digit has the same advance.
    const auto tabular = juce::Font (fonts.interTabular).withHeight (20.0f);
    // The other nine digits are compared with "1", which is the narrowest figure in many
    // proportional faces and would differ first.
    for (auto digit : juce::String ("023456789"))
        EXPECT_FLOAT_EQ (tabular.getStringWidthFloat (juce::String::charToString (digit)),
                         tabular.getStringWidthFloat ("1"));
}

TEST (SharedLook, GetFontPicksTheFaceOfEachStyle)
{
    auto look = cmn::KrLook::createSharedInstance();
    const auto& fonts = *look->getFonts();

    EXPECT_EQ (cmn::Fonts::getFont (cmn::Fonts::regular).getTypefacePtr(), fonts.defaultTypeface);
    EXPECT_EQ (cmn::Fonts::getFont (cmn::Fonts::bold).getTypefacePtr(), fonts.interBold);
    EXPECT_EQ (cmn::Fonts::getFont (cmn::Fonts::semiBold).getTypefacePtr(), fonts.interSemiBold);
    EXPECT_FLOAT_EQ (cmn::Fonts::getFont (cmn::Fonts::bold).getHeight(), 14.0f);
    // Style numbers outside the known ones, above or below, give the framework's sans serif font
    // and no array access or crash.
    EXPECT_EQ (cmn::Fonts::getFont (3).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (cmn::Fonts::getFont (-1).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (SharedLook, AFaceThatFailedToLoadIsDrawnInInterRegularAndStaysNull)
{
    auto look = cmn::KrLook::createSharedInstance();
    auto& fonts = *look->getFonts();
    // The counted pointer keeps the bold face alive while the member is null, so it can be
    // restored at the end for other users of the shared holder.
    const auto savedBold = fonts.interBold;

    fonts.interBold = nullptr;
    EXPECT_EQ (cmn::Fonts::getFont (cmn::Fonts::bold).getTypefacePtr(), fonts.interRegular);
    // The substitute is used for drawing only and must not be written back into the empty member.
    EXPECT_EQ (fonts.interBold, nullptr);

    const auto savedRegular = fonts.interRegular;
    // With the regular face gone too, the last fallback is the framework's default typeface.
    fonts.interRegular = nullptr;
    EXPECT_EQ (fonts.makeFont (nullptr).getTypefaceName(), juce::Font().getTypefaceName());

    fonts.interRegular = savedRegular;
    fonts.interBold = savedBold;
}

TEST_F (LookFixture, TheDefaultFontIsInterForEmptyInterAndUnknownNames)
{
    auto& fonts = *look->getFonts();

    for (const auto* name : {"", "Inter", "No Such Font Family 4711"})
    {
        // Cleared before each name, so the check cannot pass on a face left from the previous
        // round.
        fonts.defaultTypeface = nullptr;
        cmn::Fonts::setDefaultFont (name);
        EXPECT_EQ (fonts.defaultTypeface, fonts.interRegular) << name;
        // A plain font without a typeface name must resolve to the same face, since ordinary
        // components create their fonts this way.
        EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), fonts.interRegular) << name;
    }
}

TEST_F (LookFixture, AnInstalledSystemFontBecomesTheDefaultFace)
{
    const auto families = juce::Font::findAllTypefaceNames();
    juce::String installed;
    // Any family but Inter will do, as that name selects the embedded face. The loop keeps the
    // last match.
    for (const auto& family : families)
        if (family != "Inter")
            installed = family;

    if (installed.isEmpty())
        GTEST_SKIP() << "no system font installed";

    cmn::Fonts::setDefaultFont (installed);
    auto& fonts = *look->getFonts();
    ASSERT_NE (fonts.defaultTypeface, nullptr);
    EXPECT_EQ (fonts.defaultTypeface->getName(), installed);
    EXPECT_EQ (cmn::Fonts::getFont (cmn::Fonts::regular).getTypefacePtr(), fonts.defaultTypeface);
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr()->getName(), installed);

    // An empty name goes back from the system font to the embedded face.
    cmn::Fonts::setDefaultFont ("");
    EXPECT_EQ (fonts.defaultTypeface, fonts.interRegular);
}

TEST (SharedLook, SetDefaultFontWithAnotherDefaultLookStillSetsTheFace)
{
    auto look = cmn::KrLook::createSharedInstance();
    juce::LookAndFeel_V4 other;
    // The shared look is no longer the framework's default, so setting the font must not depend on
    // that being the case.
    juce::LookAndFeel::setDefaultLookAndFeel (&other);

    auto& fonts = *look->getFonts();
    fonts.defaultTypeface = nullptr;
    cmn::Fonts::setDefaultFont ("Inter");

    EXPECT_EQ (fonts.defaultTypeface, fonts.interRegular);
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), fonts.interRegular);

    // The other look is a local object, so the default is reset before it goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (SharedLook, AnIconGlyphWithNegativeHeightTakesTheAreaHeightOver1Point2)
{
    auto look = cmn::KrLook::createSharedInstance();
    juce::Image image (juce::Image::ARGB, 40, 24, true);
    juce::Graphics g (image);

    // A height of -1 asks for a fitting size: 24 / 1.2 = 20. A positive height, as in the second
    // call, is used unchanged.
    cmn::drawIconGlyph (g, "6", {0, 0, 40, 24}, juce::Colours::white, -1);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 20.0f);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), look->getFonts()->iconFont);

    cmn::drawIconGlyph (g, "6", {0, 0, 40, 24}, juce::Colours::white, 12);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 12.0f);
}

TEST (SharedLook, TextHelpersLeaveTheirFontAndColourOnTheContext)
{
    auto look = cmn::KrLook::createSharedInstance();
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);

    // The helpers do not restore the context, so whatever is drawn next inherits their font unless
    // it sets its own.
    cmn::drawTextWithFontStyle (g, "Text", 0, 0, 100, 30, 13.0f, juce::Colours::red, cmn::Fonts::semiBold,
                                juce::Justification::centred);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), look->getFonts()->interSemiBold);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 13.0f);

    cmn::drawTextInDefaultFont (g, "Text", {0, 0, 100, 30}, juce::Colours::red, juce::Justification::left);
    EXPECT_EQ (g.getCurrentFont().getTypefacePtr(), look->getFonts()->defaultTypeface);
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 15.0f);
}

TEST (ChildDialogs, OnlyDialogsAreRemovedAndDeletedAtAnyDepth)
{
    juce::Component root, panel, plain;
    root.addChildComponent (panel);
    root.addChildComponent (plain);

    // Allocated with new because the function under test deletes the dialogs; the other components
    // live on the stack and must only stay attached.
    auto* top = new cmn::Dialog();
    auto* nested = new cmn::Dialog();
    root.addChildComponent (top);
    panel.addChildComponent (nested);
    // A SafePointer turns null when its component is deleted, which tells deletion apart from mere
    // removal from the parent.
    juce::Component::SafePointer<juce::Component> safeTop (top), safeNested (nested);

    cmn::deleteChildDialogs (&root);

    EXPECT_EQ (safeTop.getComponent(), nullptr);
    EXPECT_EQ (safeNested.getComponent(), nullptr);
    // The panel and the plain component remain, while the dialog inside the panel is gone, so the
    // search goes below the first level.
    EXPECT_EQ (root.getNumChildComponents(), 2);
    EXPECT_EQ (panel.getNumChildComponents(), 0);

    cmn::deleteChildDialogs (&root); // nothing left to delete
    EXPECT_EQ (root.getNumChildComponents(), 2);
}
} // namespace
