#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace cmn
{
/** The stand-alone application's two properties files: the user's own and, behind it as its fallback,
    the one shared by all users of the computer. Both are opened on first request and saved when
    released.

    On Linux the user's file lies in the configuration folder that the global settings use
    ($XDG_CONFIG_HOME/Kestrum) and the shared one in the same-named folder under the first entry of
    $XDG_CONFIG_DIRS (/etc/xdg when unset): keeping one absolute folder for both, as the framework's
    own holder would, makes the two objects edit the same file.
*/
class StndlProperties
{
public:
    StndlProperties() = default;

    /** Releases (and so saves, where needed) the user file first, then the shared one. */
    ~StndlProperties();

    /** The user file's options; the shared file takes the same ones with commonToAllUsers set. No file
        is opened here.
    */
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    /** The user file (opening both files first); null when the application name is empty. */
    juce::PropertiesFile* getUserSettings();

    /** The shared file (opening both files first); null when the application name is empty. */
    juce::PropertiesFile* getCommonSettings();

    /** Saves the user file if it changed, then the shared file if it changed; a failed save of the user
        file leaves the shared one unsaved. True when nothing failed.
    */
    bool saveIfNeeded();

    /** Releases both files (each saves itself if it still has changes). */
    void closeFiles();

    /** Where the user file lies for these options. */
    juce::File getUserFile() const;

    /** Where the shared file lies for these options. */
    juce::File getCommonFile() const;

    /** The shared configuration folder: "Kestrum" under the first absolute entry of $XDG_CONFIG_DIRS. */
    static juce::File getCommonFolder();

private:
    void openFiles();

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userProps, commonProps;

    JUCE_DECLARE_NON_COPYABLE (StndlProperties)
};
} // namespace cmn
