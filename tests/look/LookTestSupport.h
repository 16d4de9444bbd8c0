#pragma once

#include "core/SettingsFile.h"
#include "look/KrLook.h"
#include "support/ScopedTempHome.h"
#include "theme/ThemeColours.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace fmtest
{
/** A fresh settings file in a temporary home, the shared look installed as JUCE's default, and the theme
    globals put back afterwards. */
struct LookFixture : ::testing::Test
{
    ScopedTempHome home;
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::shared_ptr<cmn::KrLook> look = cmn::KrLook::createSharedInstance();
    juce::String savedThemeName = cmn::currentThemeName;
    juce::StringArray savedThemeNames = cmn::themeNames;

    // Another owner may keep the process's settings object alive across tests: start from the own title bar.
    juce::var savedNativeWindow = settings->getValue ("native_window");

    LookFixture()
    {
        settings->setValue ("native_window", juce::var());
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    }

    ~LookFixture() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        settings->setValue ("native_window", savedNativeWindow);
        cmn::currentThemeName = savedThemeName;
        cmn::themeNames = savedThemeNames;
    }

    void applyStoredTheme (const juce::String& name) { look->applyTheme (settings->getThemeColoursTree (name)); }

    juce::Colour colour (int id) const { return look->findColour (id); }
};

/** The colour of one pixel of an image, as ARGB. */
inline juce::uint32 pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** Paints a component (and its children) into an image of its size. */
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace fmtest
