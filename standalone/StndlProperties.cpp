/*
 * Works out where the user's and the shared settings file lie, and opens, links, saves and
 * releases them. Either getter opens what is missing through openFiles, which also makes the
 * shared file the user file's fallback. New options have to be set before the first getter call,
 * because files that are already open are not opened again.
 */
#include "standalone/StndlProperties.h"

#include "core/ProductInfo.h"

#include <cstdlib>

namespace cmn
{
StndlProperties::~StndlProperties()
{
    closeFiles();
}

void StndlProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
}

juce::File StndlProperties::getUserFile() const
{
    auto o = options;
    o.commonToAllUsers = false;
    return o.getDefaultFile();
}

juce::File StndlProperties::getCommonFile() const
{
    return getCommonFolder().getChildFile (options.applicationName + options.filenameSuffix);
}

juce::File StndlProperties::getCommonFolder()
{
    juce::String base ("/etc/xdg");

    // Only the first entry counts: "/opt/xdg:/etc/xdg" gives /opt/xdg, while "conf:/opt/xdg" stays
    // at /etc/xdg because "conf" is relative.
    if (const char* dirs = std::getenv ("XDG_CONFIG_DIRS"); dirs != nullptr)
    {
        const auto first = juce::String::fromUTF8 (dirs).upToFirstOccurrenceOf (":", false, false).trim();
        if (juce::File::isAbsolutePath (first))
            base = first;
    }

    return juce::File (base).getChildFile (ProductInfo::maker);
}

void StndlProperties::openFiles()
{
    if (options.applicationName.isEmpty())
        return;

    if (userProps == nullptr)
    {
        auto o = options;
        o.commonToAllUsers = false;
        userProps = std::make_unique<juce::PropertiesFile> (getUserFile(), o);
    }

    if (commonProps == nullptr)
    {
        auto o = options;
        o.commonToAllUsers = true;
        commonProps = std::make_unique<juce::PropertiesFile> (getCommonFile(), o);
    }

    // A key the user file lacks is looked up in the shared one through this raw pointer, so
    // commonProps must outlive userProps.
    userProps->setFallbackPropertySet (commonProps.get());
}

juce::PropertiesFile* StndlProperties::getUserSettings()
{
    if (userProps == nullptr)
        openFiles();

    return userProps.get();
}

juce::PropertiesFile* StndlProperties::getCommonSettings()
{
    if (commonProps == nullptr)
        openFiles();

    return commonProps.get();
}

bool StndlProperties::saveIfNeeded()
{
    // A file that isn't open counts as saved.
    return (userProps == nullptr || userProps->saveIfNeeded()) &&
           (commonProps == nullptr || commonProps->saveIfNeeded());
}

void StndlProperties::closeFiles()
{
    // The user file reads through to the shared one, so it goes first.
    userProps.reset();
    commonProps.reset();
}
} // namespace cmn
