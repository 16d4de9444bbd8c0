#include "look/LookTestSupport.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
using fmtest::LookFixture;

// Every framework colour a theme sets (44), for checks that must cover all of them.
const int derivedIds[] = {
    juce::PopupMenu::highlightedBackgroundColourId,
    juce::DirectoryContentsDisplayComponent::highlightColourId,
    juce::TextButton::textColourOnId,
    juce::Slider::thumbColourId,
    juce::Slider::trackColourId,
    juce::ScrollBar::thumbColourId,
    juce::CaretComponent::caretColourId,
    juce::TextEditor::focusedOutlineColourId,
    juce::TextButton::buttonColourId,
    juce::TextButton::buttonOnColourId,
    juce::ComboBox::backgroundColourId,
    juce::ListBox::backgroundColourId,
    juce::TooltipWindow::backgroundColourId,
    juce::PopupMenu::backgroundColourId,
    juce::FileBrowserComponent::currentPathBoxBackgroundColourId,
    juce::FileBrowserComponent::filenameBoxBackgroundColourId,
    juce::ResizableWindow::backgroundColourId,
    juce::ScrollBar::backgroundColourId,
    juce::Slider::backgroundColourId,
    juce::TextEditor::backgroundColourId,
    juce::TooltipWindow::textColourId,
    juce::TextButton::textColourOffId,
    juce::ComboBox::textColourId,
    juce::ListBox::textColourId,
    juce::Label::textColourId,
    juce::Label::textWhenEditingColourId,
    juce::TextEditor::textColourId,
    juce::PropertyComponent::labelTextColourId,
    juce::PopupMenu::textColourId,
    juce::KeyMappingEditorComponent::textColourId,
    juce::DirectoryContentsDisplayComponent::textColourId,
    juce::Slider::textBoxTextColourId,
    juce::FileBrowserComponent::currentPathBoxTextColourId,
    juce::FileBrowserComponent::currentPathBoxArrowColourId,
    juce::FileBrowserComponent::filenameBoxTextColourId,
    juce::FileChooserDialogBox::titleTextColourId,
    juce::AlertWindow::textColourId,
    juce::DirectoryContentsDisplayComponent::highlightedTextColourId,
    juce::TooltipWindow::outlineColourId,
    juce::ComboBox::outlineColourId,
    juce::TextEditor::outlineColourId,
    juce::ListBox::outlineColourId,
    juce::Slider::textBoxOutlineColourId,
    juce::TreeView::backgroundColourId,
};

std::vector<int> allThemedIds()
{
    std::vector<int> ids (std::begin (derivedIds), std::end (derivedIds));
    for (const auto& [key, entry] : cmn::themeColourTable)
        ids.push_back ((int) key);
    return ids;
}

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

TEST_F (LookFixture, AnInvalidTreeOrANodeWithoutThemeNameChangesNothing)
{
    applyStoredTheme ("Default");
    const auto before = coloursOf (*look);
    cmn::currentThemeName = "Before";

    look->applyTheme (juce::ValueTree());
    juce::ValueTree nameless ("Theme");
    nameless.setProperty ("cr17", "ff112233", nullptr);
    look->applyTheme (nameless);

    EXPECT_EQ (coloursOf (*look), before);
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Before"));
}

TEST_F (LookFixture, AThemeWithOnlyItsNameMakesEveryColourTransparentButThePopupMenuBackground)
{
    applyStoredTheme ("Dark");
    look->applyTheme (themeWith ("Bare"));

    for (auto id : allThemedIds())
    {
        const auto expected = id == juce::PopupMenu::backgroundColourId ? 0xfc000000u : 0x00000000u;
        EXPECT_EQ (colour (id).getARGB(), expected) << "colour id 0x" << juce::String::toHexString (id);
    }
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Bare"));
}

TEST_F (LookFixture, ColourTextsAreReadByTheHexadecimalRule)
{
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
    fresh.applyTheme (settings->getThemeColoursTree ("Dark"));

    EXPECT_EQ (coloursOf (*look), coloursOf (fresh));
}

TEST_F (LookFixture, ALookWithTheCurrentThemeTakesTheThemeAppliedLastAndKeepsItAfterwards)
{
    applyStoredTheme ("Light");
    cmn::LookWithCurrentTheme themed;
    EXPECT_EQ (coloursOf (themed), coloursOf (*look));

    applyStoredTheme ("Dark");
    EXPECT_EQ (themed.findColour (cmn::panelText).getARGB(), 0xff373737u); // still Light's
}

TEST_F (LookFixture, ALookWithTheCurrentThemeKeepsJucesColoursWhenNoSuchThemeIsStored)
{
    cmn::currentThemeName = "Not stored";
    cmn::LookWithCurrentTheme themed;
    juce::LookAndFeel_V4 plain;

    EXPECT_EQ (themed.findColour (juce::Label::textColourId), plain.findColour (juce::Label::textColourId));
    EXPECT_EQ (themed.findColour (juce::PopupMenu::backgroundColourId),
               plain.findColour (juce::PopupMenu::backgroundColourId));
}
} // namespace
