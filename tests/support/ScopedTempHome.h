#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace fmtest
{
/** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the lifetime of the object, so code
    that stores settings, presets or documents never touches the real user's files. */
class ScopedTempHome
{
public:
    ScopedTempHome()
        : oldHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        , oldConfig (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
        , hadConfig (std::getenv ("XDG_CONFIG_HOME") != nullptr)
    {
        // Test processes of several checkouts run at once: a random name keeps two of them from picking
        // the same folder between the existence check and its creation.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("fm-home-" + juce::String::toHexString (juce::Random().nextInt64()), "",
                                             false);
        home.getChildFile (".config").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (hadConfig)
            setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        home.deleteRecursively();
    }

    juce::File getHome() const { return home; }
    juce::File getConfig() const { return home.getChildFile (".config"); }
    juce::File getDocuments() const { return home.getChildFile ("Documents"); }

private:
    juce::String oldHome, oldConfig;
    bool hadConfig;
    juce::File home;
};
} // namespace fmtest
