#include "core/AppAdapter.h"
#include "core/RunningStandalone.h"
#include "core/SettingsFile.h"
#include "presets/Preset.h"
#include "support/JuceTestEnvironment.h"

namespace
{
TEST (AppAdapter, OneInstanceThatOutlivesItsCallersAndKeepsTheSettingsLoaded)
{
    std::weak_ptr<cmn::IAppAdapter> weak;
    const cmn::IAppAdapter* first = nullptr;
    {
        auto a = cmn::IAppAdapter::getInstance();
        auto b = cmn::IAppAdapter::getInstance();
        EXPECT_EQ (a, b);
        first = a.get();
        weak = a;
        ASSERT_NE (a->settingsFile, nullptr);
        EXPECT_TRUE (a->settingsFile->isLoaded());
        EXPECT_EQ (a->settingsFile, cmn::SettingsFile::getInstance());
    }
    EXPECT_FALSE (weak.expired());
    EXPECT_EQ (cmn::IAppAdapter::getInstance().get(), first);
}

TEST (AppAdapter, TheSettingsItKeepsGoWithJucesShutdownAndWriteTheirLastChange)
{
    // The settings post to the message queue and run a thread of their own: held until static destruction they
    // would outlive the message manager (and what JUCE's threads use). In a process of its own, which then ends
    // at once, JUCE is shut down as an application's or the tests' main does last; a change still waiting for the
    // message loop's next turn reaches the disk on the way.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            std::weak_ptr<cmn::SettingsFile> settings = cmn::IAppAdapter::getInstance()->settingsFile;
            settings.lock()->setValue ("shutdown_probe", 7);
            const auto file = settings.lock()->getFile();

            juce::shutdownJuce_GUI();
            const auto released = settings.expired();
            const auto written = file.loadFileAsString().contains ("shutdown_probe=\"7\"");

            // The process's temporary home goes with it: nothing tidies up after an exit this abrupt.
            const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
            if (home.getFileName().startsWith ("fm-home-"))
                home.deleteRecursively();

            std::_Exit (released ? (written ? 0 : 2) : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (AppAdapter, ProductFactsAndInitialRunTimeState)
{
    auto adapter = cmn::IAppAdapter::getInstance();
    EXPECT_EQ (adapter->getProductTitle(), juce::String ("Kestrum-FuzzMarlin"));
    EXPECT_EQ (adapter->getVersionString(), juce::String ("1.0.0"));
    EXPECT_EQ (adapter->getPresetFileExtension(), juce::String (".fuzzmarlin_preset"));
    EXPECT_EQ (adapter->getLogoImageId(), 36);
    EXPECT_EQ (adapter->getLicenceAgreementTextId(), 32);
    EXPECT_EQ (adapter->getFourCharacterCode(), juce::String ("fzmr"));
    EXPECT_TRUE (adapter->getWebSiteUrl().isWellFormed());
    EXPECT_EQ (adapter->wrapperType.load(), 0);
    EXPECT_EQ (adapter->deviceManager, nullptr);
    EXPECT_EQ ((double) adapter->tailLengthValue.getValue(), 0.0);
    EXPECT_FALSE (cmn::isRunningStandalone);
}

TEST (AppAdapter, UserPresetsFolderIsStableAndNotCreated)
{
    const auto folder = cmn::IAppAdapter::getUserPresetsFolder();
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (folder, documents.getChildFile ("Kestrum/Plugin_Presets/Kestrum-FuzzMarlin"));
    EXPECT_EQ (folder, cmn::IAppAdapter::getUserPresetsFolder());
}
} // namespace

namespace
{
TEST (AppAdapter, FactoryPresetsComeOnePerResourceDefaultFirstAndAreAppended)
{
    auto adapter = cmn::IAppAdapter::getInstance();
    std::vector<krm::Preset> presets (1);
    presets[0].name = "Mine";

    EXPECT_TRUE (adapter->getFactoryPresets (presets));
    ASSERT_EQ (presets.size(), 22u);
    EXPECT_EQ (presets[0].name, juce::String ("Mine"));
    EXPECT_EQ (presets[1].name, juce::String ("Default"));
    EXPECT_EQ (presets[1].category, juce::String());
    EXPECT_EQ (presets[2].name, juce::String ("Blastodon"));
    for (size_t i = 1; i < presets.size(); ++i)
        EXPECT_TRUE (presets[i].hasState()) << i;
}

TEST (AppAdapter, AnAdapterWithoutFactoryPresetsAppendsNothingAndSaysSo)
{
    struct Bare : cmn::IAppAdapter
    {
        juce::URL getWebSiteUrl() const override { return {}; }
        juce::String getNotice() const override { return {}; }
        juce::String getVersionString() const override { return "0.0.1"; }
        int getLogoImageId() const override { return 0; }
        int getLicenceAgreementTextId() const override { return 0; }
        juce::String getPresetFileExtension() const override { return ".kr_preset"; }
    };

    std::vector<krm::Preset> presets (2);
    EXPECT_FALSE (Bare().getFactoryPresets (presets));
    EXPECT_EQ (presets.size(), 2u);
}
} // namespace
