/*
 * Drives the audio settings pages the way a user would: for the stand-alone application with fake
 * devices, inside a host, and against a JACK dummy server. A test builds a page on a device
 * manager, chooses an entry or clicks a row, drains the message queue, and then reads the rows and
 * the manager. A change of device makes the page build its rows anew, so row pointers from before
 * a choice must not be used after it. Settings and the application adapter outlive a test, which
 * is why changed values are put back.
 */
#include "dialogs/AudioSettingsPages.h"
#include "core/AppAdapter.h"
#include "dialogs/DialogsTestSupport.h"
#include "dialogs/FakeAudioDevice.h"
#include "dialogs/JackDummyServer.h"
#include "dialogs/SettingsDialog.h"
#include "support/Snapshots.h"
#include "theme/ThemeColours.h"
#include "widgets/WidgetTestSupport.h"

#include <iostream>
#include <sstream>

using fmtest::rowNames;
using fmtest::sectionTitles;

namespace
{
/** The application's device manager with fake device types in place of the system's. */
struct FakeDevicesTest : fmtest::LookFixture
{
    // Pages keep working on this manager. They are locals of the tests, so they are gone before
    // the fixture destroys it.
    cmn::MeteredDeviceManager manager;
    // Not owned: the manager owns the types, and these pointers are good for as long as it keeps
    // them.
    std::vector<fmtest::FakeAudioDeviceType*> fakeTypes;

    /** Each type has one device ("Fake Device", "Other Device"); the first type has the extra devices too. */
    void useFakeTypes (const fmtest::FakeDeviceSpec& spec, int numTypes = 1, juce::StringArray extraDevices = {})
    {
        for (int i = 0; i < numTypes; ++i)
        {
            auto names = juce::StringArray{i == 0 ? "Fake Device" : "Other Device"};
            if (i == 0)
                names.addArray (extraDevices);
            auto type = std::make_unique<fmtest::FakeAudioDeviceType> (i == 0 ? "Fake" : "Other", names, spec);
            // The pointer has to be taken here, because the next line moves the type into the
            // manager.
            fakeTypes.push_back (type.get());
            manager.addMeteredAudioDeviceType (std::move (type));
        }

        // The type comes first, since the device names in the set-up below are looked up in the
        // current type.
        manager.setCurrentAudioDeviceType ("Fake", true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        manager.getAudioDeviceSetup (setup);
        setup.outputDeviceName = setup.inputDeviceName = "Fake Device";
        // With the default flags on, the manager would choose the channels by itself and ignore
        // the bits set below.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.setRange (0, 2, true);
        EXPECT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    }

    // Pages take this setting into account when they fill the rate and size lists, so a test sets
    // it before it builds the page.
    void setShowAllRates (bool showAll) { settings->setValue ("show_all_audio_device_rates", showAll); }

    std::unique_ptr<cmn::StandaloneAudioSettingsPanel> makePage()
    {
        auto page = std::make_unique<cmn::StandaloneAudioSettingsPanel> (manager);
        page->setSize (690, 460);
        // Delivers what is still queued from setting up the manager, so that the rows are settled
        // when a test first reads them.
        fmtest::drainMessages();
        return page;
    }

    // Gives null when no row has the name and also when the row is of another kind, so tests use
    // it to show that a row is absent. Call it again after each choice instead of keeping the
    // pointer.
    static cmn::CallbackComboProperty* comboRow (cmn::StandaloneAudioSettingsPanel& page, const juce::String& name)
    {
        for (int s = 0; s < page.getPropertiesPanel()->getNumSections(); ++s)
            for (auto* row : page.getPropertiesPanel()->getSection (s)->getRows())
                if (row->getName() == name)
                    return dynamic_cast<cmn::CallbackComboProperty*> (row);
        return nullptr;
    }

    /** The device a device row shows: the one it has chosen, or, while no device runs, the set-up's device, which it
        shows dimmed with nothing chosen (so that choosing it again applies it). */
    static juce::String shownDevice (cmn::CallbackComboProperty& row)
    {
        // A JUCE combo box uses the id 0 for "nothing selected".
        if (row.comboBox.getSelectedId() != 0)
            return row.comboBox.getText();
        EXPECT_TRUE (row.comboBox.getText().isEmpty());
        return row.comboBox.getTextWhenNothingSelected();
    }

    // Chooses by text and waits until the choice has been handled. The page may have replaced its
    // rows by the time this returns, so the row passed in counts as gone. A text that is not in
    // the list has the index -1, which clears the selection instead of choosing anything.
    static void choose (cmn::CallbackComboProperty& row, const juce::String& text)
    {
        row.comboBox.setSelectedItemIndex (row.items.indexOf (text), juce::sendNotificationAsync);
        fmtest::drainMessages();
    }

    // A missing section gives an empty list, the same as a section without rows.
    static juce::StringArray sectionRows (cmn::StandaloneAudioSettingsPanel& page, const juce::String& title)
    {
        juce::StringArray names;
        if (auto* section = page.getPropertiesPanel()->findSection (title))
            for (auto* row : section->getRows())
                names.add (row->getName());
        return names;
    }

    /** With FM_SNAPSHOT_DIR set, the page as it is drawn now, on the settings dialog's background, is kept there
        as <name>.png. */
    static void keepPicture (juce::Component& page, const juce::String& name)
    {
        if (juce::SystemStats::getEnvironmentVariable ("FM_SNAPSHOT_DIR", {}).isEmpty())
            return;
        juce::Image picture (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        {
            // The inner scope ends the drawing context before the picture is handed on to be
            // saved.
            juce::Graphics g (picture);
            g.fillAll (page.findColour (cmn::dialogBackground));
            g.drawImageAt (page.createComponentSnapshot (page.getLocalBounds()), 0, 0);
        }
        fmtest::keepSnapshot (picture, name);
    }

    // The setting is kept outside the fixture. The destructor also runs after a failed assertion
    // has left the test early, so the next test finds the full lists again.
    ~FakeDevicesTest() override { settings->setValue ("show_all_audio_device_rates", true); }
};
} // namespace

TEST_F (FakeDevicesTest, RatesAndSizesFollowTheShowAllSetting)
{
    struct Case
    {
        juce::Array<double> rates;
        juce::Array<int> sizes;
        bool showAll;
        juce::StringArray expectedRates, expectedSizes;
    };

    // With the setting off, unusual values are hidden: 22050 and 352800 go, and so do the sizes 14
    // and 4096. With it on, everything is listed. The third case is the exception: all its values
    // are unusual, hiding them would leave empty lists, and so the full lists are shown.
    for (const auto& c :
         {Case{{22050, 44100, 48000, 352800}, {14, 256, 4096}, false, {"44100", "48000"}, {"256"}},
          Case{{22050, 44100, 48000, 352800}, {14, 256}, true, {"22050", "44100", "48000", "352800"}, {"14", "256"}},
          Case{{8000, 16000}, {14, 4096}, false, {"8000", "16000"}, {"14", "4096"}}})
    {
        // A plain JUCE manager, not the metered one: the page accepts either.
        juce::AudioDeviceManager fresh;
        fmtest::FakeDeviceSpec spec;
        spec.rates = c.rates;
        spec.bufferSizes = c.sizes;
        fresh.addAudioDeviceType (
            std::make_unique<fmtest::FakeAudioDeviceType> ("Fake", juce::StringArray{"Fake Device"}, spec));
        fresh.setCurrentAudioDeviceType ("Fake", true);
        setShowAllRates (c.showAll);

        cmn::StandaloneAudioSettingsPanel page (fresh);
        fmtest::drainMessages();
        ASSERT_NE (comboRow (page, "Sample rate"), nullptr);
        EXPECT_EQ (comboRow (page, "Sample rate")->items, c.expectedRates);
        EXPECT_EQ (comboRow (page, "Buffer size")->items, c.expectedSizes);
        EXPECT_EQ (sectionTitles (*page.getPropertiesPanel()),
                   juce::StringArray ({"Device Configuration", "Audio Output", "Audio Input"}));
    }
}

TEST_F (FakeDevicesTest, ChoosingARateAppliesItAndThePageFollowsTheDevice)
{
    useFakeTypes ({});
    auto page = makePage();

    auto* rates = comboRow (*page, "Sample rate");
    ASSERT_NE (rates, nullptr);
    // Becomes null when the row is deleted. This tells a page that was rebuilt from one that only
    // changed its text, which the plain pointer could not do.
    juce::Component::SafePointer<juce::Component> firstRow (rates);
    EXPECT_EQ (rates->currentText, juce::String (manager.getCurrentAudioDevice()->getCurrentSampleRate()));

    choose (*rates, "96000");
    EXPECT_DOUBLE_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);

    // The device manager's change message rebuilt the page: a new row, showing the new rate.
    auto* rebuilt = comboRow (*page, "Sample rate");
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (firstRow.getComponent(), nullptr);
    EXPECT_EQ (rebuilt->comboBox.getText(), "96000");

    // The page was rebuilt by the choice of the rate, so the buffer size row is looked up now and
    // not at the top of the test.
    choose (*comboRow (*page, "Buffer size"), "512");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);

    // Without an open device only the device rows remain.
    juce::AudioDeviceManager::AudioDeviceSetup none;
    manager.getAudioDeviceSetup (none);
    // Empty names for both directions make the manager close its device. The rate and size rows
    // describe an open device and go with it, while the device row stays so that one can be chosen
    // again.
    none.inputDeviceName = none.outputDeviceName = {};
    manager.setAudioDeviceSetup (none, true);
    fmtest::drainMessages();
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (comboRow (*page, "Sample rate"), nullptr);
    EXPECT_EQ (rowNames (*page->getPropertiesPanel()->findSection ("Audio Output")),
               juce::StringArray ("Output Device"));
}

TEST_F (FakeDevicesTest, LongChannelListsFoldAfterNineRows)
{
    fmtest::FakeDeviceSpec spec;
    spec.inputChannels.clear();
    // Channels 1 to 9 have a bare number for a name and 10 to 12 a proper one. The page puts
    // "Input" before a bare number and leaves a proper name alone, which the expected row names
    // below rely on.
    for (int i = 1; i <= 12; ++i)
        spec.inputChannels.add (i <= 9 ? juce::String (i) : "In " + juce::String (i));
    spec.outputChannels = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    useFakeTypes (spec);
    auto page = makePage();

    auto inputs = rowNames (*page->getPropertiesPanel()->findSection ("Audio Input"));
    // The device row, nine channels and the row that unfolds the rest.
    EXPECT_EQ (inputs.size(), 1 + 9 + 1);
    EXPECT_EQ (inputs[0], "Input Device");
    EXPECT_EQ (inputs[1], "Input 1");
    EXPECT_EQ (inputs[10], "Show more input channels");

    // Exactly nine outputs: never folded, but once unfolded they offer to fold again.
    auto outputs = rowNames (*page->getPropertiesPanel()->findSection ("Audio Output"));
    EXPECT_EQ (outputs.size(), 1 + 9);
    EXPECT_EQ (outputs[9], "Output 9");

    auto* more = page->getPropertiesPanel()->findSection ("Audio Input")->getRows().getLast();
    // The rows are read again right after the click, without draining messages: unfolding happens
    // within the click. All twelve channels are there then, and the last row offers the way back.
    fmtest::clickMouse (*more, {10.0f, 10.0f});
    inputs = rowNames (*page->getPropertiesPanel()->findSection ("Audio Input"));
    EXPECT_EQ (inputs.size(), 1 + 12 + 1);
    EXPECT_EQ (inputs[12], "In 12");
    EXPECT_EQ (inputs[13], "Show fewer input channels");
}

TEST_F (FakeDevicesTest, AListStartsUnfoldedWhenAChannelAfterTheNinthIsOn)
{
    fmtest::FakeDeviceSpec spec;
    spec.inputChannels.clear();
    for (int i = 1; i <= 12; ++i)
        spec.inputChannels.add ("In " + juce::String (i));
    useFakeTypes (spec);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    manager.getAudioDeviceSetup (setup);
    // Bit 9 is the tenth channel, the first one a folded list would hide. It is switched on before
    // the page is built, because this is about how the list starts.
    setup.inputChannels.setBit (9);
    manager.setAudioDeviceSetup (setup, true);

    auto page = makePage();
    EXPECT_EQ (rowNames (*page->getPropertiesPanel()->findSection ("Audio Input")).size(), 1 + 12 + 1);
}

TEST_F (FakeDevicesTest, ChoosingADeviceTypeKeepsAnOpenDevice)
{
    // A second type is needed for the "Device Type" row; with a single type the configuration
    // section holds just rate and size.
    useFakeTypes ({}, 2);
    auto page = makePage();

    auto* types = comboRow (*page, "Device Type");
    ASSERT_NE (types, nullptr);
    EXPECT_EQ (types->items, juce::StringArray ({"Fake", "Other"}));

    // A device belongs to its type, so the old one cannot stay open. The page has to end up with a
    // running device of the new type and with that device's name in its own set-up, or the rate
    // row would be missing.
    choose (*types, "Other");
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Other");
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "Other Device");
    EXPECT_EQ (page->getDeviceSetup().outputDeviceName, "Other Device");
    EXPECT_NE (comboRow (*page, "Sample rate"), nullptr);
}

TEST_F (FakeDevicesTest, ARefusedSetUpKeepsTheChoiceShownAndTellsTheErrorStream)
{
    useFakeTypes ({});
    auto page = makePage();

    std::ostringstream captured;
    // The error stream writes into a local buffer from here on. It is switched back before the
    // expectations, and nothing in between may return early, or the stream would be left with a
    // destroyed buffer.
    auto* previous = std::cerr.rdbuf (captured.rdbuf());
    choose (*comboRow (*page, "Output Device"), "Fake Device"); // the shown one: nothing applied
    EXPECT_TRUE (captured.str().empty());

    auto* outputs = comboRow (*page, "Output Device");
    // The entry exists in the combo box alone and not in the device type, so the manager refuses
    // the set-up. The id 99 only has to differ from those of the real entries.
    outputs->comboBox.addItem ("Gone Device", 99);
    outputs->comboBox.setSelectedId (99, juce::sendNotificationAsync);
    fmtest::drainMessages();
    std::cerr.rdbuf (previous);

    EXPECT_NE (captured.str().find ("No such device"), std::string::npos) << captured.str();
    // The page keeps the refused name instead of falling back to the old device. The row shows it
    // with nothing selected, because choosing an entry that is already selected would not count as
    // a change.
    EXPECT_EQ (page->getDeviceSetup().outputDeviceName, "Gone Device");
    EXPECT_EQ (shownDevice (*comboRow (*page, "Output Device")), "Gone Device");
    EXPECT_EQ (comboRow (*page, "Output Device")->comboBox.getSelectedId(), 0)
        << "not running: chosen again, it applies";
}

TEST_F (FakeDevicesTest, MetersSitInTheDeviceSectionsTitleStrips)
{
    useFakeTypes ({});
    auto page = makePage();
    page->resized();

    auto* outputSection = page->getPropertiesPanel()->findSection ("Audio Output");
    EXPECT_EQ (page->getOutputMeter().getParentComponent(), outputSection);
    EXPECT_EQ (page->getInputMeter().getParentComponent(), page->getPropertiesPanel()->findSection ("Audio Input"));

    // The right edge of the content column. The meter is 60 wide and ends exactly there, inside
    // the title strip and above the rows.
    const auto columnRight = outputSection->getContentLeft() + page->getPropertiesPanel()->contentWidth;
    EXPECT_EQ (page->getOutputMeter().getBounds(), juce::Rectangle<int> (columnRight - 60, 12, 60, 6));
    EXPECT_EQ (page->getOutputMeter().getShownLevel(), 0.0f);
}

TEST_F (FakeDevicesTest, TheWheelScrollsThePageWhereverThePointerIs)
{
    // Long channel lists: a page taller than its view.
    fmtest::FakeDeviceSpec spec;
    // Nine channels each is the longest list that does not fold, so both sections are at full
    // length without a click.
    spec.inputChannels.clear();
    spec.outputChannels.clear();
    for (int i = 1; i <= 9; ++i)
    {
        spec.inputChannels.add ("In " + juce::String (i));
        spec.outputChannels.add ("Out " + juce::String (i));
    }
    useFakeTypes (spec);
    fmtest::DesktopWindow window (690, 460);
    auto page = makePage();
    window.addAndMakeVisible (*page);
    auto& viewport = page->getPropertiesPanel()->getViewport();
    // Each try below starts at 100 and scrolls down. The extra 200 leave room for that, so a
    // position that stays put means a lost wheel event and not the end of the page.
    ASSERT_GT (viewport.getViewedComponent()->getHeight(), viewport.getHeight() + 200);

    // Across the column: the margin, a row's label half (an on/off row leaves it to the section), its value half.
    fmtest::PeerPointer pointer (window);
    for (const auto x : {20, 150, 300, 500, 670})
        for (const auto y : {60, 180, 300, 420})
        {
            // Back to the same place for each point, so that one that works cannot hide one that
            // does not.
            viewport.setViewPosition (0, 100);
            pointer.wheel ({(float) x, (float) y}, -0.2f);
            EXPECT_GT (viewport.getViewPositionY(), 100) << "at " << x << ", " << y;
        }
}

TEST_F (FakeDevicesTest, ADeviceThatFailsShowsItsErrorWhereItsRowsWereWithoutADialog)
{
    fmtest::FakeDeviceSpec spec;
    // The two special devices fail in different ways: this one does not open and gives an error,
    // the other opens but has no output channel.
    spec.failingDevice = "Broken Device";
    spec.deviceWithoutOutputs = "Plug Device";
    useFakeTypes (spec, 1, {"Broken Device", "Plug Device"});
    applyStoredTheme ("Default");
    fmtest::DesktopWindow window (690, 460);
    auto page = makePage();
    window.addAndMakeVisible (*page);
    const juce::StringArray allWell{"Sample rate", "Buffer size"};
    ASSERT_EQ (sectionRows (*page, "Device Configuration"), allWell);
    EXPECT_TRUE (page->getDeviceProblem().isEmpty());

    struct Case
    {
        const char* device;
        juce::String shown;     // the notice row's text, empty for none
        bool open;              // a device runs afterwards
        bool outputChannelRows; // the output section lists channels
    };
    // The order matters, since each case starts from what the one before left behind. The broken
    // device comes twice in a row, so the second choice must be tried and reported anew although
    // the name is the same. The working device after each failure shows that the notice goes away.
    // The device without outputs shows a notice although it runs, so a notice does not mean that
    // no device is open.
    const Case cases[] = {
        {"Broken Device", spec.failure, false, false},
        {"Broken Device", spec.failure, false, false}, // chosen again (it may be back): tried again
        {"Fake Device", {}, true, true},
        {"Plug Device",
         "The output device \"Plug Device\" opened without any output channel; it may no longer be there.", true,
         false},
        {"Fake Device", {}, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        std::ostringstream captured;
        auto* previous = std::cerr.rdbuf (captured.rdbuf());
        choose (*comboRow (*page, "Output Device"), c.device);
        std::cerr.rdbuf (previous);

        EXPECT_EQ (manager.getCurrentAudioDevice() != nullptr, c.open);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "no dialog";
        // Compared as a whole, so a second line or a repeated message fails as well, and a device
        // that works must write nothing.
        EXPECT_EQ (captured.str(), c.shown.isEmpty() ? std::string() : c.shown.toStdString() + "\n")
            << "one line on the error stream";

        const auto configuration = sectionRows (*page, "Device Configuration");
        if (c.shown.isEmpty())
        {
            EXPECT_EQ (configuration, allWell);
        }
        else
        {
            ASSERT_FALSE (configuration.isEmpty());
            EXPECT_EQ (configuration[0], c.shown);
            // The text alone could also be the name of an ordinary row; the cast makes sure that
            // it is a notice.
            EXPECT_NE (dynamic_cast<cmn::NoticeProperty*> (
                           page->getPropertiesPanel()->findSection ("Device Configuration")->getRows()[0]),
                       nullptr);
            EXPECT_EQ (configuration.contains ("Sample rate"), c.open) << "rate and size rows only with a device";
        }
        // The device row is there in each case, so more than one row means that channels are
        // listed.
        EXPECT_EQ (sectionRows (*page, "Audio Output").size() > 1, c.outputChannelRows);
        EXPECT_EQ (shownDevice (*comboRow (*page, "Output Device")), juce::String (c.device));
        if (juce::String (c.device) == "Broken Device")
            keepPicture (*page, "audio_page_failed_device");
    }
}

TEST_F (FakeDevicesTest, TheMetersShowTheLouderOfTheFirstTwoChannelsTestSoundIncluded)
{
    useFakeTypes ({});
    // The device the manager opened last. The pointer is good until the set-up changes, so this
    // test leaves rate, size and channels alone.
    auto* device = fakeTypes[0]->lastCreated;
    ASSERT_NE (device, nullptr);

    // The application: a steady 0.5 on the first output only.
    struct OneSidedPlayer : juce::AudioIODeviceCallback
    {
        // Writes each output, the silent ones too, so that nothing from an earlier block or
        // another source can count as signal.
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                juce::FloatVectorOperations::fill (outputs[c], c == 0 ? level : 0.0f, numSamples);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        float level = 0.5f;
    } player;
    manager.addAudioCallback (&player);

    // The meters look only while they are on screen.
    fmtest::DesktopWindow window (690, 460);
    auto page = makePage();
    window.addAndMakeVisible (*page);

    // A signal on the second input only.
    juce::AudioBuffer<float> input (2, 256), output (2, 256);
    input.clear();
    // The sign changes but the magnitude stays at 0.8, so the held peak has no time to fall. Over
    // a block of 256 samples it could drop by about 2 percent, far more than the tolerance of
    // 0.001 used below.
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, i % 2 == 0 ? 0.8f : -0.8f);

    // Calls the meter's timer callback directly, so the level is up to date at once and the test
    // does not depend on real time.
    auto shown = [&] (cmn::DeviceManagerLevelMeter& meter)
    {
        meter.timerCallback();
        return meter.getShownLevel();
    };
    device->play (input, output);
    // Held peaks that fall by x0.99992 a sample while the signal is not above them.
    EXPECT_NEAR (shown (page->getInputMeter()), 0.8f, 1.0e-3f) << "the mean of both would read 0.4";
    EXPECT_NEAR (shown (page->getOutputMeter()), 0.5f, 1.0e-3f) << "the mean of both would read 0.25";

    // The test sound is on the meter too (it reaches full strength after a tenth of a second).
    player.level = 0.0f;
    // The player is silent now, and 40 blocks are 10240 samples. The old peak of 0.5 falls to
    // about 0.5 * 0.44 = 0.22 in that time, so a reading above 0.4 has to come from the test
    // sound.
    manager.playTestSound();
    for (int block = 0; block < 40; ++block)
        device->play (input, output);
    EXPECT_GT (shown (page->getOutputMeter()), 0.4f);

    // The player is a local of this test while the manager lives on in the fixture, so it has to
    // be taken out before it is destroyed.
    manager.removeAudioCallback (&player);
}

//==============================================================================
namespace
{
// The page for a plug-in host needs a processor and no device manager, so the common look is all
// the set-up there is.
struct HostPageTest : fmtest::LookFixture
{
};
} // namespace

TEST_F (HostPageTest, KeepsTheLatencyAtLeast64Samples)
{
    fmtest::MinimalProcessor processor;
    // A value above the limit, to show that opening the page does not change the latency.
    processor.setLatencySamples (128);

    cmn::DAWAudioSettingsPanel page (processor);
    page.setSize (690, 460);
    fmtest::drainMessages();
    EXPECT_EQ (processor.getLatencySamples(), 128);
    EXPECT_EQ (rowNames (*page.getPropertiesPanel()->getSection (0)),
               juce::StringArray ({"Latency (samples)", "Tail length (seconds)"}));

    auto& latency = page.getLatencyRow().numberLabel;
    // The second argument sends the change on. 10 is raised to 64 both in the processor and in the
    // label, so the page never shows a latency that is not in use.
    latency.setValue (10, true);
    fmtest::drainMessages();
    EXPECT_EQ (latency.getText(), "64");
    EXPECT_EQ (processor.getLatencySamples(), 64);

    latency.setValue (256, true);
    fmtest::drainMessages();
    EXPECT_EQ (processor.getLatencySamples(), 256);

    // A copy in the search results has no limits; the page still keeps the rule.
    std::unique_ptr<cmn::PropertiesPanelProperty> copy (page.getLatencyRow().clone());
    // The processor and the original label both stand at 256 here. Finding 64 in both shows that
    // an edit in the copy goes through the page's rule and comes back to the row it was copied
    // from.
    dynamic_cast<cmn::PropertiesPanel::EditableComponent<int>&> (*copy).numberLabel.setValue (-5, true);
    fmtest::drainMessages();
    EXPECT_EQ (processor.getLatencySamples(), 64);
    EXPECT_EQ (latency.getText(), "64");

    // The tail length is the adapter's application-wide value.
    page.getTailLengthRow().numberLabel.setValue (2.5, true);
    EXPECT_DOUBLE_EQ ((double) cmn::IAppAdapter::getInstance()->tailLengthValue.getValue(), 2.5);
    // The adapter is shared by the whole process, so later tests should find no tail length again.
    cmn::IAppAdapter::getInstance()->tailLengthValue = 0.0;
}

//==============================================================================
namespace
{
struct JackPageTest : fmtest::LookFixture
{
    // Declared before the manager, so the server is still there when the manager and its device
    // are destroyed.
    fmtest::JackDummyServer server;
    std::unique_ptr<cmn::MeteredDeviceManager> manager;

    void SetUp() override
    {
        // Without a server the tests are skipped and not failed. The skip returns from SetUp, so
        // the manager stays null and the test body does not run.
        if (!server.isRunning())
            GTEST_SKIP() << server.getSkipReason();

        // The application's kind of manager: JACK through its measuring wrapper.
        manager = std::make_unique<cmn::MeteredDeviceManager>();
        std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        // JUCE returns null here when it was built without JACK support.
        ASSERT_NE (jack, nullptr);
        // JUCE wants a type to be scanned before it is asked for its devices.
        jack->scanForDevices();
        manager->addMeteredAudioDeviceType (std::move (jack));
        // Two inputs and two outputs, no saved state, and the default device if nothing better is
        // known. The empty string means that it worked.
        ASSERT_EQ (manager->initialise (2, 2, nullptr, true), juce::String());
        ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    }

    // Closes the JACK device while the server is still running.
    void TearDown() override { manager.reset(); }
};
} // namespace

TEST_F (JackPageTest, ShowsAndTogglesTheJackDevice)
{
    cmn::StandaloneAudioSettingsPanel page (*manager);
    page.setSize (690, 460);
    fmtest::drainMessages();
    auto& panel = *page.getPropertiesPanel();

    EXPECT_EQ (sectionTitles (panel), juce::StringArray ({"Device Configuration", "Audio Output", "Audio Input"}));
    EXPECT_EQ (rowNames (*panel.findSection ("Device Configuration")),
               juce::StringArray ({"Sample rate", "Buffer size"}));
    EXPECT_EQ (rowNames (*panel.findSection ("Audio Output")),
               juce::StringArray ({"Output Device", "playback_1", "playback_2"}));
    EXPECT_EQ (rowNames (*panel.findSection ("Audio Input")),
               juce::StringArray ({"Input Device", "capture_1", "capture_2"}));

    // The cast checks that the output's device row is the kind with a test button.
    auto* outputDevice =
        dynamic_cast<cmn::CallbackComboPropertyWithTestButton*> (panel.findSection ("Audio Output")->getRows()[0]);
    ASSERT_NE (outputDevice, nullptr);
    EXPECT_EQ (outputDevice->comboBox.getText(), "system");
    outputDevice->testButton.triggerClick();
    fmtest::drainMessages();

    auto* rate = dynamic_cast<cmn::CallbackComboProperty*> (panel.findSection ("Device Configuration")->getRows()[0]);
    // A JACK server sets the rate for all its clients, so there is exactly one to choose.
    EXPECT_EQ (rate->items, juce::StringArray ("48000"));
    EXPECT_EQ (rate->comboBox.getText(), "48000");

    // Turning the second playback channel off reaches the device; the page rebuilds and shows it off.
    EXPECT_TRUE (manager->getCurrentAudioDevice()->getActiveOutputChannels()[1]);
    // Row 0 is the device and rows 1 and 2 are the two channels.
    auto* second = dynamic_cast<cmn::ChannelToggleProperty*> (panel.findSection ("Audio Output")->getRows()[2]);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (second->getState());
    // The point is in the value half of the row, where an on/off row takes clicks itself.
    fmtest::clickMouse (*second, {500.0f, 14.0f});
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager->getCurrentAudioDevice()->getActiveOutputChannels()[1]; }));
    fmtest::drainMessages();

    // Looked up again, because the row that was clicked may have been replaced when the page was
    // rebuilt.
    auto* rebuilt = dynamic_cast<cmn::ChannelToggleProperty*> (panel.findSection ("Audio Output")->getRows()[2]);
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_FALSE (rebuilt->getState());
    EXPECT_TRUE (manager->getCurrentAudioDevice()->getActiveOutputChannels()[0]);
}

TEST_F (JackPageTest, TheSettingsSearchFindsTheJackRowsWhateverTheCase)
{
    fmtest::MinimalProcessor processor;
    auto adapter = cmn::IAppAdapter::getInstance();
    // The adapter only borrows the manager. It is set before the dialog is built, so that the
    // dialog's audio page has the JACK device to show.
    adapter->deviceManager = manager.get();
    {
        cmn::SettingsDialog dialog (processor);
        fmtest::drainMessages();
        dialog.getSearchToggle().triggerClick();
        fmtest::drainMessages();
        auto& results = dialog.getSearchPanel()->getResults();
        // Types into the search box as a user would. The results change while the messages are
        // drained, so they can be read as soon as this returns.
        auto search = [&] (const juce::String& text)
        {
            dialog.getSearchPanel()->getSearchBox().setText (text, true);
            fmtest::drainMessages(); // the search box tells of its text asynchronously
        };

        for (auto query : {"SAMPLE", "sample"})
        {
            search (query);
            // Sections without a match are left out, so one section with one row means that
            // nothing else matched. It is asserted because the next line reads the first section.
            ASSERT_EQ (results.getNumSections(), 1) << query;
            EXPECT_EQ (rowNames (*results.getSection (0)), juce::StringArray ("Sample rate")) << query;
        }

        // This name comes from the JACK server and not from the application, so the search covers
        // rows that are made from the device.
        search ("playback_2");
        EXPECT_EQ (rowNames (*results.getSection (0)), juce::StringArray ("playback_2"));

        search ("no such setting");
        EXPECT_EQ (results.getNumSections(), 0);
    }
    // The dialog has been destroyed with the scope above, so nothing it showed still uses the
    // manager. The borrowed pointer has to go before TearDown deletes the manager.
    adapter->deviceManager = nullptr;
}
