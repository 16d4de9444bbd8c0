/*
 * Tests how a look turns a theme tree into colours. Applying a theme stores each theme colour
 * under its own key and copies it to colour ids of the framework by a fixed mapping, which
 * derivedColours restates for the tests to compare with. A tree without a theme name is ignored,
 * while a named one replaces the previous theme completely, absent colours becoming transparent.
 * The name applied last is kept in a global, and a LookWithCurrentTheme takes the colours of that
 * theme once, when it is constructed.
 */
#include "look/LookTestSupport.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <map>
#include <set>

namespace
{
using fmtest::LookFixture;

// Every framework colour a theme sets (44) and where its colour comes from: a theme colour, the panel background
// with its alpha replaced by 0xfc, or transparent black.
constexpr int panelBackgroundAlphaFc = -1, transparent = -2;

// The source is either a theme colour key or one of the two negative markers, which stand for
// something other than a straight copy.
struct DerivedColour
{
    int id;
    int source;
};

// The tests see just the framework ids listed here, so a colour that the look sets without a row
// in this table goes unchecked. The order of the rows has no meaning.
const DerivedColour derivedColours[] = {
    {juce::PopupMenu::highlightedBackgroundColourId, cmn::panelBackgroundActive},
    {juce::DirectoryContentsDisplayComponent::highlightColourId, cmn::panelBackgroundActive},
    {juce::TextButton::textColourOnId, cmn::toolbarText},
    {juce::Slider::thumbColourId, cmn::levelMeterThumb},
    {juce::Slider::trackColourId, cmn::levelMeterTrack},
    {juce::ScrollBar::thumbColourId, cmn::scrollbarThumb},
    {juce::CaretComponent::caretColourId, cmn::textEditorCaret},
    {juce::TextEditor::focusedOutlineColourId, cmn::textEditorCaret},
    {juce::TextButton::buttonColourId, cmn::toolbarBackground},
    {juce::TextButton::buttonOnColourId, cmn::toolbarBackground},
    {juce::ComboBox::backgroundColourId, cmn::toolbarBackground},
    {juce::ListBox::backgroundColourId, cmn::toolbarBackground},
    {juce::TooltipWindow::backgroundColourId, cmn::panelBackground},
    {juce::PopupMenu::backgroundColourId, panelBackgroundAlphaFc},
    {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, cmn::panelBackground},
    {juce::FileBrowserComponent::filenameBoxBackgroundColourId, cmn::panelBackground},
    {juce::ResizableWindow::backgroundColourId, cmn::canvasBackground},
    {juce::ScrollBar::backgroundColourId, cmn::canvasBackground},
    {juce::Slider::backgroundColourId, cmn::canvasBackground},
    {juce::TextEditor::backgroundColourId, cmn::canvasBackground},
    {juce::TooltipWindow::textColourId, cmn::panelText},
    {juce::TextButton::textColourOffId, cmn::panelText},
    {juce::ComboBox::textColourId, cmn::panelText},
    {juce::ListBox::textColourId, cmn::panelText},
    {juce::Label::textColourId, cmn::panelText},
    {juce::Label::textWhenEditingColourId, cmn::panelText},
    {juce::TextEditor::textColourId, cmn::panelText},
    {juce::PropertyComponent::labelTextColourId, cmn::panelText},
    {juce::PopupMenu::textColourId, cmn::panelText},
    {juce::KeyMappingEditorComponent::textColourId, cmn::panelText},
    {juce::DirectoryContentsDisplayComponent::textColourId, cmn::panelText},
    {juce::Slider::textBoxTextColourId, cmn::panelText},
    {juce::FileBrowserComponent::currentPathBoxTextColourId, cmn::panelText},
    {juce::FileBrowserComponent::currentPathBoxArrowColourId, cmn::panelText},
    {juce::FileBrowserComponent::filenameBoxTextColourId, cmn::panelText},
    {juce::FileChooserDialogBox::titleTextColourId, cmn::panelText},
    {juce::AlertWindow::textColourId, cmn::panelText},
    {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, cmn::panelText},
    {juce::TooltipWindow::outlineColourId, cmn::popupMenuOutline},
    {juce::ComboBox::outlineColourId, cmn::popupMenuOutline},
    {juce::TextEditor::outlineColourId, cmn::popupMenuOutline},
    {juce::ListBox::outlineColourId, cmn::popupMenuOutline},
    {juce::Slider::textBoxOutlineColourId, transparent},
    {juce::TreeView::backgroundColourId, transparent},
};

std::vector<int> allThemedIds()
{
    std::vector<int> ids;
    for (const auto& derived : derivedColours)
        ids.push_back (derived.id);
    // The look keeps theme colours under their own keys, as colour ids beside those of the
    // framework.
    for (const auto& [key, entry] : cmn::themeColourTable)
        ids.push_back ((int) key);
    return ids;
}

// Copies the values out, so a result taken before a theme is applied can be compared with one
// taken after. The look must have a colour for each id, since findColour asserts on an id that was
// never set.
std::map<int, juce::uint32> coloursOf (const juce::LookAndFeel& lf)
{
    std::map<int, juce::uint32> colours;
    for (auto id : allThemedIds())
        colours[id] = lf.findColour (id).getARGB();
    return colours;
}

juce::ValueTree themeWith (const juce::String& name, const juce::String& property = {}, const juce::String& text = {})
{
    juce::ValueTree theme ("Theme");
    theme.setProperty ("theme_name", name, nullptr);
    if (property.isNotEmpty())
        theme.setProperty (juce::Identifier (property), text, nullptr);
    return theme;
}

TEST_F (LookFixture, EachFrameworkColourComesFromItsThemeColour)
{
    // Every theme colour distinct, alpha included, so a framework colour taken from the wrong one shows.
    juce::ValueTree theme ("Theme");
    theme.setProperty ("theme_name", "Distinct", nullptr);
    std::map<int, juce::uint32> themed;
    for (const auto& [key, entry] : cmn::themeColourTable)
    {
        // Key 0 would give 0x400a0b0c and key 1 0x41141618: alpha and the lower 24 bits both grow
        // with the key, so a swapped source and a lost alpha both show. From key 25 on the product
        // spills into the alpha byte, so distinctness is asserted below and not taken for granted.
        const auto argb = ((juce::uint32) (0x40 + (int) key) << 24) | (((juce::uint32) key + 1u) * 0x0a0b0cu);
        themed[(int) key] = argb;
        theme.setProperty (juce::Identifier (entry.id), juce::String::toHexString ((int) argb), nullptr);
    }
    std::set<juce::uint32> distinct;
    for (const auto& [key, argb] : themed)
        distinct.insert (argb);
    ASSERT_EQ (distinct.size(), cmn::themeColourTable.size());

    look->applyTheme (theme);

    for (const auto& [key, argb] : themed)
        EXPECT_EQ (colour (key).getARGB(), argb) << "theme colour " << key;
    for (const auto& derived : derivedColours)
    {
        const auto expected = derived.source == transparent ? 0x00000000u
                              : derived.source == panelBackgroundAlphaFc
                                  ? (themed[cmn::panelBackground] & 0x00ffffffu) | 0xfc000000u
                                  : themed[derived.source];
        EXPECT_EQ (colour (derived.id).getARGB(), expected) << "colour id 0x" << juce::String::toHexString (derived.id);
    }
}

TEST_F (LookFixture, AnInvalidTreeOrANodeWithoutThemeNameChangesNothing)
{
    applyStoredTheme ("Default");
    const auto before = coloursOf (*look);
    // Set by hand to something other than the theme just applied, so that a write of either name
    // by the calls below would show.
    cmn::currentThemeName = "Before";

    look->applyTheme (juce::ValueTree());
    juce::ValueTree nameless ("Theme");
    // The tree does carry a colour, so it is the absent name that makes the look ignore it.
    nameless.setProperty ("cr17", "ff112233", nullptr);
    look->applyTheme (nameless);

    EXPECT_EQ (coloursOf (*look), before);
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Before"));
}

TEST_F (LookFixture, AThemeWithOnlyItsNameMakesEveryColourTransparentButThePopupMenuBackground)
{
    // Puts Dark's colours in place first, so one that the bare theme failed to reset would show.
    applyStoredTheme ("Dark");
    look->applyTheme (themeWith ("Bare"));

    for (auto id : allThemedIds())
    {
        // The fixed alpha goes onto an absent colour too, so transparent black becomes 0xfc000000.
        const auto expected = id == juce::PopupMenu::backgroundColourId ? 0xfc000000u : 0x00000000u;
        EXPECT_EQ (colour (id).getARGB(), expected) << "colour id 0x" << juce::String::toHexString (id);
    }
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Bare"));
}

TEST_F (LookFixture, ColourTextsAreReadByTheHexadecimalRule)
{
    // Taken together, the cases say that characters other than hex digits are skipped and that the
    // last eight digits count. Six digits therefore leave the alpha at 0, and of the nine in
    // 1ffe4e4e4 the leading 1 drops out.
    const struct
    {
        const char* text;
        juce::uint32 expected;
    } cases[] = {
        {"ffe4e4e4", 0xffe4e4e4},  {"#FFE4E4E4", 0xffe4e4e4}, {"ff e4 e4 e4", 0xffe4e4e4},  {"e4e4e4", 0x00e4e4e4},
        {"1ffe4e4e4", 0xffe4e4e4}, {"", 0x00000000},          {"zz-ff!e4e4e4", 0xffe4e4e4},
    };

    for (const auto& c : cases)
    {
        look->applyTheme (themeWith ("T", "cr17", c.text));
        EXPECT_EQ (colour (cmn::panelText).getARGB(), c.expected) << c.text;
        EXPECT_EQ (colour (juce::Label::textColourId).getARGB(), c.expected) << c.text;
    }
}

TEST_F (LookFixture, ThePopupMenuBackgroundTakesThePanelColourWithAlphaFc)
{
    // The texts share the colour 4f4f4f but differ in alpha. One result for both shows that the
    // alpha is replaced, not multiplied: 0x80 scaled by 0xfc would come out near 0x7e. The tooltip
    // background keeps the alpha given.
    for (const auto* text : {"ff4f4f4f", "804f4f4f"})
    {
        look->applyTheme (themeWith ("T", "cr15", text));
        EXPECT_EQ (colour (cmn::panelBackground).getARGB(), juce::Colour::fromString (text).getARGB());
        EXPECT_EQ (colour (juce::TooltipWindow::backgroundColourId).getARGB(),
                   juce::Colour::fromString (text).getARGB());
        EXPECT_EQ (colour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfc4f4f4fu);
    }
}

TEST_F (LookFixture, TheDefaultThemeGivesItsTextColourToThemeAndFrameworkIds)
{
    applyStoredTheme ("Default");

    // These are literal values of the stored Default theme, so a change to its colours there has
    // to be repeated here. The tree view's background is the exception, being transparent under
    // any theme.
    EXPECT_EQ (colour (cmn::panelText).getARGB(), 0xffe4e4e4u);
    EXPECT_EQ (colour (juce::Label::textColourId).getARGB(), 0xffe4e4e4u);
    EXPECT_EQ (colour (juce::PopupMenu::textColourId).getARGB(), 0xffe4e4e4u);
    EXPECT_EQ (colour (juce::TreeView::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (colour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff4d4d4du);
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Default"));
}

TEST_F (LookFixture, DefaultThenDarkEqualsDarkAlone)
{
    applyStoredTheme ("Default");
    applyStoredTheme ("Dark");

    cmn::KrLook fresh;
    // This look never had Default applied, so a colour that Dark failed to replace in the other
    // one would make the two differ.
    fresh.applyTheme (settings->getThemeColoursTree ("Dark"));

    EXPECT_EQ (coloursOf (*look), coloursOf (fresh));
}

TEST_F (LookFixture, ALookWithTheCurrentThemeTakesTheThemeAppliedLastAndKeepsItAfterwards)
{
    applyStoredTheme ("Light");
    cmn::LookWithCurrentTheme themed;
    EXPECT_EQ (coloursOf (themed), coloursOf (*look));

    // Changes the first look and the current theme, but the look made above keeps what it took at
    // construction; following a theme change takes a new object.
    applyStoredTheme ("Dark");
    EXPECT_EQ (themed.findColour (cmn::panelText).getARGB(), 0xff373737u); // still Light's
}

TEST_F (LookFixture, ALookWithTheCurrentThemeKeepsJucesColoursWhenNoSuchThemeIsStored)
{
    // Naming a theme without applying one leaves the constructor nothing to find. The colours must
    // then be those of an untouched LookAndFeel_V4, not the transparent ones that applying a theme
    // without colours would give.
    cmn::currentThemeName = "Not stored";
    cmn::LookWithCurrentTheme themed;
    juce::LookAndFeel_V4 plain;

    EXPECT_EQ (themed.findColour (juce::Label::textColourId), plain.findColour (juce::Label::textColourId));
    EXPECT_EQ (themed.findColour (juce::PopupMenu::backgroundColourId),
               plain.findColour (juce::PopupMenu::backgroundColourId));
}
} // namespace
