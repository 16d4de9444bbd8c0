/*
 * Checks how the stored theme name reaches the colours on screen. An editor built by the fixture
 * reads the "theme_name" setting, makes the shared look the default one and colours it; later
 * changes of the setting, or direct calls of setTheme, recolour that same look. The look, the
 * fonts and the current theme name are shared by the whole process, so the tests read colours
 * through the default look and the fixture puts the globals back afterwards.
 */
#include "editor/PluginEditor.h"
#include "look/KrLook.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "theme/ThemeColours.h"

namespace
{
struct EditorTheme : ::testing::Test
{
    // Members are built in this order and destroyed in reverse: the temporary home comes first, so
    // it is there before the settings and the processor are made and outlasts both.
    fmtest::ScopedTempHome home;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    juce::String savedThemeName = cmn::currentThemeName;
    FuzzMarlinProcessor processor;

    // Runs before the members go. The tests hold their editors as locals, so those are already
    // destroyed here; passing null makes JUCE fall back to its own default look.
    ~EditorTheme() override
    {
        cmn::currentThemeName = savedThemeName;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    std::unique_ptr<cmn::PluginEditor> makeEditor()
    {
        return std::unique_ptr<cmn::PluginEditor> (dynamic_cast<cmn::PluginEditor*> (processor.createEditor()));
    }

    static juce::uint32 colourOf (int id)
    {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (id).getARGB();
    }

    juce::TooltipWindow* tooltipWindowOf (cmn::PluginEditor& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
                return tip;
        return nullptr;
    }
};

TEST_F (EditorTheme, TheEditorInstallsTheSharedLookWithTheStoredTheme)
{
    settings->setValue ("theme_name", "Light");
    auto editor = makeEditor();

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), cmn::KrLook::getSharedInstance());
    EXPECT_EQ (&editor->getLookAndFeel(), cmn::KrLook::getSharedInstance());
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Light"));
    EXPECT_EQ (colourOf (cmn::panelText), 0xff373737u);

    // The look leaves a transparent margin around tooltips for their shadow.
    auto* tip = tooltipWindowOf (*editor);
    ASSERT_NE (tip, nullptr);
    EXPECT_FALSE (tip->isOpaque());
}

TEST_F (EditorTheme, AStoredNameWithoutThemeFallsBackToTheFirstActiveThemeAndIsSaved)
{
    // The process's settings object may outlive the home of the test that made it: give it its folder back.
    settings->getFile().getParentDirectory().createDirectory();
    settings->setValue ("theme_name", "Vanished");
    settings->save();
    // Counted after the explicit save, so only a write caused by building the editor can raise it.
    const auto writes = settings->getNumWrites();
    auto editor = makeEditor();

    EXPECT_EQ (settings->getValue ("theme_name").toString(), cmn::themeNames[0]);
    EXPECT_EQ (cmn::currentThemeName, cmn::themeNames[0]);
    EXPECT_GT (settings->getNumWrites(), writes);
    EXPECT_TRUE (settings->getFile().loadFileAsString().contains ("theme_name=\"" + cmn::themeNames[0] + "\""));
}

TEST_F (EditorTheme, ChangingTheThemeSettingRecoloursTheSharedLook)
{
    auto editor = makeEditor();
    EXPECT_EQ (colourOf (cmn::panelBackground), 0xff4f4f4fu);

    // No messages are pumped before the checks, so the new theme has to be applied within setValue
    // itself.
    settings->setValue ("theme_name", "Dark");
    EXPECT_EQ (cmn::currentThemeName, juce::String ("Dark"));
    EXPECT_EQ (colourOf (cmn::panelBackground), 0xff2c2c2cu);
    EXPECT_EQ (colourOf (juce::PopupMenu::backgroundColourId), 0xfc2c2c2cu);

    // The same theme again, unforced: nothing is applied.
    cmn::KrLook::getSharedInstance()->setColour (cmn::panelBackground, juce::Colours::red);
    juce::String same ("Dark");
    editor->setTheme (same, false);
    EXPECT_EQ (colourOf (cmn::panelBackground), 0xffff0000u);
    editor->setTheme (same, true);
    EXPECT_EQ (colourOf (cmn::panelBackground), 0xff2c2c2cu);

    // An unknown name is replaced by the first active theme's.
    juce::String unknown ("Nope");
    // The name is passed by reference and corrected in place, which is why the caller's own
    // variable is checked afterwards.
    editor->setTheme (unknown, false);
    EXPECT_EQ (unknown, cmn::themeNames[0]);
    EXPECT_EQ (cmn::currentThemeName, cmn::themeNames[0]);
}

TEST_F (EditorTheme, TwoEditorsShareOneLookAndTheLastOneTakesItAlong)
{
    auto first = makeEditor();
    auto second = makeEditor();
    EXPECT_EQ (&first->getLookAndFeel(), &second->getLookAndFeel());

    first.reset();
    EXPECT_NE (cmn::KrLook::getSharedInstance(), nullptr);
    second.reset();
    EXPECT_EQ (cmn::KrLook::getSharedInstance(), nullptr);
    EXPECT_EQ (cmn::Fonts::instance, nullptr);

    // Look and fonts were released with the second editor, so this one shows that they can be
    // created afresh.
    auto third = makeEditor();
    EXPECT_NE (cmn::KrLook::getSharedInstance(), nullptr);
    EXPECT_NE (cmn::Fonts::instance, nullptr);
}
} // namespace
