// The stand-alone application's JACK device when its server stops, comes back, or is given another buffer size
// while the application plays: the holder with the application's device manager, a processor and the audio page,
// on a JACK server of the test's own on the dummy driver.
#include "dialogs/AudioSettingsPages.h"
#include "dialogs/DialogsTestSupport.h"
#include "dialogs/JackDummyServer.h"
#include "look/LookTestSupport.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlTestProcessor.h"
#include "support/Snapshots.h"
#include "theme/ThemeColours.h"

#include <sstream>

namespace
{
using fmtest::StndlTestProcessor;

/** Counts its releases and keeps the block size it was last prepared for. */
struct ReleaseCountingProcessor : StndlTestProcessor
{
    // The size is stored before the base class prepares, so a test that reads preparedSize sees
    // the latest size asked for, such as 1024 after the server's buffer changes from 512.
    void prepareToPlay (double rate, int size) override
    {
        preparedSize = size;
        StndlTestProcessor::prepareToPlay (rate, size);
    }
    // Only counts. The tests compare the count with an earlier reading, so it never needs
    // resetting.
    void releaseResources() override { ++releases; }

    // Atomic because the audio device's callbacks and the test need not run on the same thread.
    std::atomic<int> preparedSize{0}, releases{0};
};

// A test calls startHolder() and then openPage(), since the page is built on the holder's device
// manager. The helpers that read rows need the page, and manager() and processor() need the
// holder.
struct JackDeviceLossTest : fmtest::LookFixture
{
    // Declared before the holder and page, so it is destroyed after them: members go in reverse
    // order.
    fmtest::JackDummyServer server;
    // The holder is given this object's address, so it has to outlive the holder.
    juce::PropertySet settings;
    fmtest::StndlGlobalsGuard guard;
    std::unique_ptr<cmn::StndlPluginHolder> holder;
    std::unique_ptr<cmn::StandaloneAudioSettingsPanel> page;
    // What was written to std::cerr while the holder was being constructed, and nothing later.
    std::string errorStream;

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running. TearDown still runs, and resetting the
        // empty pointers there does nothing.
        if (!server.isRunning())
            GTEST_SKIP() << server.getSkipReason();

        // What the application stores after JACK's "system" was chosen.
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                         "audioInputDeviceName=\"system\"/>");
        applyStoredTheme ("Default");
    }

    void TearDown() override
    {
        // The page goes first because it was built on the device manager that the holder owns.
        page.reset();
        holder.reset();
    }

    void startHolder()
    {
        std::stringstream captured;
        // The stream's buffer is swapped for a local one, which must be put back before this
        // function returns, or std::cerr would write into a destroyed buffer.
        auto* previous = std::cerr.rdbuf (captured.rdbuf());
        // The factory makes a ReleaseCountingProcessor, which is what lets processor() cast to
        // that type.
        holder = std::make_unique<cmn::StndlPluginHolder> (&settings,
                                                           [] { return std::make_unique<ReleaseCountingProcessor>(); });
        std::cerr.rdbuf (previous);
        errorStream = captured.str();
    }

    void openPage()
    {
        page = std::make_unique<cmn::StandaloneAudioSettingsPanel> (holder->deviceManager);
        page->setSize (690, 460);
        fmtest::drainMessages();
    }

    cmn::MeteredDeviceManager& manager() { return holder->deviceManager; }
    ReleaseCountingProcessor& processor() { return dynamic_cast<ReleaseCountingProcessor&> (*holder->processor); }

    // Null both when there is no device and when one is open but not playing, so waiting for
    // non-null means waiting for running audio.
    juce::AudioIODevice* playingDevice()
    {
        auto* device = manager().getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() ? device : nullptr;
    }

    // A missing section gives an empty array, so a comparison with expected rows fails instead of
    // dereferencing null.
    juce::StringArray sectionRows (const juce::String& title)
    {
        auto* section = page->getPropertiesPanel()->findSection (title);
        return section != nullptr ? fmtest::rowNames (*section) : juce::StringArray();
    }

    // Searches the sections in order and takes the first row of that name. The result is null if
    // no row matches or if that row is not a combo row.
    cmn::CallbackComboProperty* comboRow (const juce::String& name)
    {
        for (int s = 0; s < page->getPropertiesPanel()->getNumSections(); ++s)
            for (auto* row : page->getPropertiesPanel()->getSection (s)->getRows())
                if (row->getName() == name)
                    return dynamic_cast<cmn::CallbackComboProperty*> (row);
        return nullptr;
    }

    /** Opens a row's list, as a click does (which reads the list again), and chooses a text in it. */
    void choose (const juce::String& rowName, const juce::String& text)
    {
        auto* row = comboRow (rowName);
        ASSERT_NE (row, nullptr) << rowName;
        row->comboBox.onPopup();
        ASSERT_TRUE (row->items.contains (text)) << rowName << " lists " << row->items.joinIntoString (", ");
        // The selection goes by index into the refreshed items. Its notification is asynchronous,
        // so the messages are drained before the caller looks at the result.
        row->comboBox.setSelectedItemIndex (row->items.indexOf (text), juce::sendNotificationAsync);
        fmtest::drainMessages();
    }

    /** With FM_SNAPSHOT_DIR set, the page as it is drawn now, on the settings dialog's background. */
    void keepPicture (const juce::String& name)
    {
        if (juce::SystemStats::getEnvironmentVariable ("FM_SNAPSHOT_DIR", {}).isEmpty())
            return;
        juce::Image picture (juce::Image::ARGB, page->getWidth(), page->getHeight(), true);
        {
            // The inner scope ends the drawing context before the picture is handed on.
            juce::Graphics g (picture);
            g.fillAll (page->findColour (cmn::dialogBackground));
            g.drawImageAt (page->createComponentSnapshot (page->getLocalBounds()), 0, 0);
        }
        fmtest::keepSnapshot (picture, name);
    }

    /** The device runs whole: both inputs and both outputs of "system", at the server's buffer size. */
    void expectWholeDevice (int bufferSize)
    {
        auto* device = playingDevice();
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), bufferSize);
        // The manager's setup is checked as well as the device, because the two hold the size
        // separately.
        EXPECT_EQ (manager().getAudioDeviceSetup().bufferSize, bufferSize);
        EXPECT_TRUE (page->getDeviceProblem().isEmpty()) << page->getDeviceProblem();
        EXPECT_EQ (sectionRows ("Audio Input"), juce::StringArray ({"Input Device", "capture_1", "capture_2"}));
        EXPECT_EQ (sectionRows ("Audio Output"), juce::StringArray ({"Output Device", "playback_1", "playback_2"}));
        ASSERT_NE (comboRow ("Buffer size"), nullptr);
        EXPECT_EQ (comboRow ("Buffer size")->comboBox.getText(), juce::String (bufferSize));
    }
};
} // namespace

TEST_F (JackDeviceLossTest, AServerThatStopsIsToldAndTheDeviceOpensWholeWhenChosenAgainOnceItIsBack)
{
    startHolder();
    openPage();
    // Asserted here too, so that a device that did not open ends the test itself.
    ASSERT_NE (playingDevice(), nullptr);
    expectWholeDevice (512);

    // The page's meters show what plays (the test sound is added to the output).
    auto outputLevels = manager().getOutputChannelLevels();
    manager().playTestSound();
    // A level above 0.01 has to be seen first, otherwise the later check for 0 would pass without
    // any sound having played.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return outputLevels->getLouderLevel() > 0.01f; }));
    // Opening the device may already have caused releases, so only a rise above this count shows
    // that the loss stopped the processor.
    const auto releasesBefore = processor().releases.load();

    server.stop();
    // The loss is noticed some time after the stop, so it is polled for. The drain that follows
    // lets the page catch up before its rows are read.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return manager().hasLostDevice(); }));
    fmtest::drainMessages();

    const juce::String told ("The JACK server stopped, so \"system\" stopped playing. Start the server again, then "
                             "choose the device again.");
    EXPECT_EQ (page->getDeviceProblem(), told);
    EXPECT_EQ (sectionRows ("Device Configuration"), juce::StringArray ("Device Type", told))
        << "told where the rate and size were; no rate or size of a dead device";
    EXPECT_EQ (manager().getCurrentAudioDevice(), nullptr) << "closed, so that it can be opened anew";
    EXPECT_EQ (outputLevels->getLouderLevel(), 0.0f) << "the meters fall to silence";
    EXPECT_EQ (page->getOutputMeter().getShownLevel(), 0.0f);
    EXPECT_GT (processor().releases.load(), releasesBefore) << "the processor (and its displays) stopped too";
    for (const auto* rowName : {"Output Device", "Input Device"})
    {
        auto* row = comboRow (rowName);
        ASSERT_NE (row, nullptr);
        // In a JUCE combo box, id 0 means no item is selected.
        EXPECT_EQ (row->comboBox.getSelectedId(), 0) << rowName << ": nothing runs";
        EXPECT_EQ (row->comboBox.getTextWhenNothingSelected(), "system") << rowName << ": shown dimmed";
    }
    keepPicture ("audio_page_jack_server_gone");

    // The server is back, running another buffer size; the device is chosen again.
    ASSERT_TRUE (server.start (1024));
    // Nothing is selected at this point, so picking "system" counts as a change and is notified,
    // although the name is the same as before.
    choose ("Output Device", "system");
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return playingDevice() != nullptr; }));
    fmtest::drainMessages();
    expectWholeDevice (1024);
    EXPECT_FALSE (manager().hasLostDevice());
    EXPECT_EQ (processor().preparedSize.load(), 1024);
    keepPicture ("audio_page_jack_server_back");
}

TEST_F (JackDeviceLossTest, ABufferSizeTheServerIsGivenWhilePlayingIsShownAndPreparedFor)
{
    startHolder();
    openPage();
    expectWholeDevice (512);

    ASSERT_TRUE (fmtest::JackDummyServer::setBufferSize (1024));
    ASSERT_TRUE (fmtest::pumpUntil (
        [&]
        {
            // The row is looked up at each poll and may be null, since the page can rebuild its
            // rows while messages are pumped.
            auto* size = comboRow ("Buffer size");
            return size != nullptr && size->comboBox.getText() == "1024";
        }));
    expectWholeDevice (1024);
    EXPECT_EQ (processor().preparedSize.load(), 1024) << "the player prepared the processor for the new size";
}

TEST_F (JackDeviceLossTest, AStoredDeviceWhoseServerIsNotRunningIsToldInThePageAndOpensOnceItRuns)
{
    // Stopped before the holder exists, so the stored "system" device cannot be opened during
    // construction.
    server.stop();
    startHolder();
    EXPECT_NE (errorStream.find ("refused"), std::string::npos) << "still told on the error stream: " << errorStream;
    openPage();

    const auto told = page->getDeviceProblem();
    EXPECT_TRUE (told.startsWith ("The saved audio device \"system\" (JACK) could not be opened: the JACK server is "
                                  "not running."))
        << told;
    EXPECT_TRUE (sectionRows ("Device Configuration").contains (told));
    keepPicture ("audio_page_jack_server_missing_at_start");

    // The server is started afterwards; the list, opened, has its device, and choosing it opens it whole.
    ASSERT_TRUE (server.start());
    // Each choice is made only if still needed: if picking the type already gets "system" playing,
    // the second step is skipped.
    if (manager().getCurrentAudioDeviceType() != "JACK")
        choose ("Device Type", "JACK");
    if (playingDevice() == nullptr)
        choose ("Output Device", "system");
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return playingDevice() != nullptr; }));
    fmtest::drainMessages();
    // start() without a size runs the server at 512, unlike the start (1024) of the first test.
    expectWholeDevice (512);
}
