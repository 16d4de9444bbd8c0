/*
 * Checks where the user's and the shared settings files lie, how reads fall back from one to the
 * other, and how saving treats the pair. The fixture points XDG_CONFIG_DIRS at a temporary folder,
 * so the shared file belongs to the test, while the user file is made in the application data
 * folder and removed afterwards.
 */
#include "standalone/StndlProperties.h"
#include "core/SettingsFile.h"
#include "support/JuceTestEnvironment.h"

#include <cstdlib>

namespace
{
class StndlPropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        commonDir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fm-xdg", "");
        // Must be set before the shared file's path is worked out. The test's folder comes first
        // in the list.
        setenv ("XDG_CONFIG_DIRS", (commonDir.getFullPathName() + ":/etc/xdg").toRawUTF8(), 1);
        options = cmn::makeAppDataOptions ({}, ".settings");
        options.millisecondsBeforeSaving = 3000;
    }

    void TearDown() override
    {
        unsetenv ("XDG_CONFIG_DIRS");
        commonDir.deleteRecursively();
        cmn::getAppDataFolder().getChildFile ("Kestrum-FuzzMarlin.settings").deleteRecursively();
    }

    juce::File commonDir;
    juce::PropertiesFile::Options options;
};

TEST_F (StndlPropertiesTest, UserFileBesideTheGlobalSettingsWithTheSharedFileBehindIt)
{
    cmn::StndlProperties props;
    props.setStorageParameters (options);

    const auto userFile = cmn::getAppDataFolder().getChildFile ("Kestrum-FuzzMarlin.settings");
    const auto commonFile = commonDir.getChildFile ("Kestrum/Kestrum-FuzzMarlin.settings");
    EXPECT_EQ (props.getUserFile(), userFile);
    EXPECT_EQ (props.getCommonFile(), commonFile);

    commonFile.getParentDirectory().createDirectory();
    {
        // Saved when it is destroyed at the end of this scope, before the properties under test
        // open the same file.
        juce::PropertiesFile seed (commonFile, options);
        seed.setValue ("windowX", 12);
        seed.setValue ("windowY", 34);
    }

    auto* user = props.getUserSettings();
    ASSERT_NE (user, nullptr);
    // The key exists only in the shared file, so 12 comes through the fallback.
    EXPECT_EQ (user->getIntValue ("windowX", -100), 12);
    user->setValue ("windowY", 56);
    EXPECT_EQ (user->getIntValue ("windowY", -100), 56);
    // Writing to the user settings hides the shared value without changing it.
    EXPECT_EQ (props.getCommonSettings()->getIntValue ("windowY", -100), 34);

    EXPECT_TRUE (props.saveIfNeeded());
    EXPECT_TRUE (userFile.existsAsFile());

    // Keys are case-sensitive.
    EXPECT_FALSE (user->containsKey ("WINDOWY"));
}

TEST_F (StndlPropertiesTest, NoApplicationNameOpensNoFile)
{
    options.applicationName = {};
    cmn::StndlProperties props;
    props.setStorageParameters (options);
    EXPECT_EQ (props.getUserSettings(), nullptr);
    EXPECT_EQ (props.getCommonSettings(), nullptr);
    // With no file open there is nothing that could fail to save.
    EXPECT_TRUE (props.saveIfNeeded());
}

TEST_F (StndlPropertiesTest, FailedUserSaveLeavesTheSharedFileUnsaved)
{
    cmn::StndlProperties props;
    props.setStorageParameters (options);

    // A folder where the user file should be: it cannot be written.
    props.getUserFile().createDirectory();
    props.getUserSettings()->setValue ("filterState", "AAAA");
    props.getCommonSettings()->setValue ("windowX", 1);

    EXPECT_FALSE (props.saveIfNeeded());
    // The shared value was pending too, so its missing file shows that the failed user save ended
    // the work.
    EXPECT_FALSE (props.getCommonFile().exists());
    // Drops the pending change, or the file would be written when the properties are destroyed.
    props.getCommonSettings()->setNeedsToBeSaved (false);
}
} // namespace
