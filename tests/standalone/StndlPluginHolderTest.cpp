/*
 * Tests the holder that owns the processor, the player and the device manager of the stand-alone
 * program. One group checks its life cycle: the processor is made, stored state is applied during
 * construction, and state and device set-up are written back on destruction. The other group
 * checks audio, either by calling the holder's callbacks by hand with a passive fake device, or by
 * letting the device manager open a recording device that notes the channels asked for. Settings
 * live in a temporary file, so one holder can store what the next one reads.
 */
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlTestProcessor.h"

#include <iostream>
#include <sstream>

namespace
{
using fmtest::StndlTestProcessor;

// Only answers questions about its format, 48000 Hz in blocks of 256. It does not call any
// callback, so the tests pass it to the start callbacks and deliver the blocks themselves.
struct FakeDevice : public juce::AudioIODevice
{
    FakeDevice()
        : juce::AudioIODevice ("Fake", "Fake")
    {
    }
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {"L", "R"}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // 3 sets bits 0 and 1, which makes both channels active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

/** What a recording device was asked for. */
struct DeviceRecord
{
    // One bit for each channel, as asked for in the latest open. The record is shared with the
    // test, so it can still be read after the device manager has deleted the device.
    juce::BigInteger openedInputs, openedOutputs;
    int opens = 0;
};

/** A device that opens whatever channels it is asked for and, like a real one, tells its callback when it starts
    and stops. */
struct RecordingDevice : public juce::AudioIODevice
{
    explicit RecordingDevice (std::shared_ptr<DeviceRecord> r)
        : juce::AudioIODevice ("Recorder", "Recording")
        , record (std::move (r))
    {
    }
    // Closing here means a callback still attached hears of the stop even when the device is
    // deleted while running.
    ~RecordingDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"1", "2"}; }
    juce::StringArray getInputChannelNames() override { return {"1", "2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
    {
        record->openedInputs = ins;
        record->openedOutputs = outs;
        ++record->opens;
        opened = true;
        // An empty string is JUCE's sign that the device opened without an error.
        return {};
    }
    void close() override
    {
        // Stops first, so the callback hears of the stop while the device still counts as open.
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        // The callback is told before it is stored, so the device does not count as playing until
        // the callback has prepared itself. A null callback leaves the device silent.
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        callback = cb;
    }
    void stop() override
    {
        // Clears the pointer before the call, so the device no longer counts as playing inside it,
        // and a second stop, such as the one from close, finds nothing to tell.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // Reports as active exactly what was requested, so the request reaches the callback unchanged.
    juce::BigInteger getActiveOutputChannels() const override { return record->openedOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return record->openedInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    std::shared_ptr<DeviceRecord> record;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
};

// Offers a single device for both directions. All the devices it creates write to the same record.
struct RecordingDeviceType : public juce::AudioIODeviceType
{
    explicit RecordingDeviceType (std::shared_ptr<DeviceRecord> r)
        : juce::AudioIODeviceType ("Recording")
        , record (std::move (r))
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {"Recorder"}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        // The caller takes ownership, as JUCE's device types require.
        return new RecordingDevice (record);
    }

    std::shared_ptr<DeviceRecord> record;
};

/** Gives the holder's device manager the recording device and chooses it: it opens with the channels the holder
    asked the device manager for. */
std::shared_ptr<DeviceRecord> openRecordingDevice (cmn::StndlPluginHolder& holder)
{
    // Created here and given to the type, which passes it on to its devices.
    auto record = std::make_shared<DeviceRecord>();
    holder.deviceManager.addAudioDeviceType (std::make_unique<RecordingDeviceType> (record));
    // Switching the type makes the manager open its default device at once if channels are wanted,
    // so the record is already filled when this function returns.
    holder.deviceManager.setCurrentAudioDeviceType ("Recording", true);
    return record;
}

// Gives each test a settings file of its own and builds holders whose processor is the test
// processor. A test may make several holders one after the other on the same settings.
class StndlPluginHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = juce::File::createTempFile (".settings");
        settings = std::make_unique<juce::PropertiesFile> (file, juce::PropertiesFile::Options());
    }

    void TearDown() override
    {
        // The order matters: a PropertiesFile saves pending changes when destroyed, so deleting
        // the file first would let it be written again.
        settings.reset();
        file.deleteFile();
    }

    // A null argument means the fixture's settings, not none. A test that wants a holder without
    // settings has to construct it directly.
    std::unique_ptr<cmn::StndlPluginHolder> makeHolder (StndlTestProcessor::Layout layout = {},
                                                        juce::PropertySet* props = nullptr)
    {
        return std::make_unique<cmn::StndlPluginHolder> (props != nullptr ? props : settings.get(), [layout]
                                                         { return std::make_unique<StndlTestProcessor> (layout); });
    }

    // The cast to a reference throws if the holder has some other processor, so a wrong set-up
    // cannot pass unnoticed.
    static StndlTestProcessor& processorOf (cmn::StndlPluginHolder& holder)
    {
        return dynamic_cast<StndlTestProcessor&> (*holder.processor);
    }

    fmtest::StndlGlobalsGuard guard;
    juce::File file;
    std::unique_ptr<juce::PropertiesFile> settings;
};

TEST_F (StndlPluginHolderTest, CreatesTheProcessorAsStandaloneWithOnlyItsMainBusesAndPublishesTheDevices)
{
    // Cleared first, so the check below shows that the holder itself sets it.
    cmn::isRunningStandalone = false;
    auto holder = makeHolder();
    auto& p = processorOf (*holder);

    EXPECT_TRUE (cmn::isRunningStandalone);
    // The processor copies the flag in its constructor, so the holder must set it before it calls
    // the factory.
    EXPECT_TRUE (p.sawStandaloneFlag);
    EXPECT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // The side-chain stays in the bus list but is switched off. The test processor creates it
    // enabled, so the holder must have done that.
    EXPECT_EQ (p.getBusCount (true), 2);
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    // These defaults hold only if the machine running the test has no audio device; otherwise the
    // device decides rate and block size.
    if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
    {
        EXPECT_EQ (p.getSampleRate(), 44100.0);
        EXPECT_EQ (p.getBlockSize(), 512);
    }

    // The next processor made on this thread is not marked.
    StndlTestProcessor later;
    EXPECT_EQ (later.wrapperType, juce::AudioProcessor::wrapperType_Undefined);

    // The adapter carries a bare pointer to the holder's member, so it must be cleared when the
    // holder goes.
    EXPECT_EQ (cmn::IAppAdapter::getInstance()->deviceManager, &holder->deviceManager);
    holder.reset();
    EXPECT_EQ (cmn::IAppAdapter::getInstance()->deviceManager, nullptr);
}

TEST_F (StndlPluginHolderTest, StoresStateAndDeviceSetUpAndTheNextHolderRestoresTheState)
{
    {
        auto holder = makeHolder();
        EXPECT_EQ (processorOf (*holder).stateApplications, 0); // nothing stored yet
        // Nine bytes: three from the escapes and six from the text with its leading space, without
        // the closing zero. The block is stored when the holder goes at the end of this scope.
        processorOf (*holder).state = juce::MemoryBlock ("\x01\x02\xff saved", 9);
    }

    // Plain Base64 of the block, no length prefix; no device chosen explicitly gives an empty set-up.
    EXPECT_EQ (settings->getValue ("filterState"), juce::Base64::toBase64 ("\x01\x02\xff saved", 9));
    // Asked separately because getValue also gives an empty string for a missing key.
    EXPECT_TRUE (settings->containsKey ("audioSetup"));
    EXPECT_EQ (settings->getValue ("audioSetup"), juce::String());

    auto holder = makeHolder();
    EXPECT_EQ (processorOf (*holder).stateApplications, 1);
    EXPECT_EQ (processorOf (*holder).state, juce::MemoryBlock ("\x01\x02\xff saved", 9));
}

TEST_F (StndlPluginHolderTest, StoredStateTextIsDecodedUpToTheFirstBadCharacter)
{
    struct Case
    {
        const char* stored;
        const char* applied; // nullptr: the state is not applied at all
    };
    // Four characters carry three bytes, so QUJD gives ABC. With padding, QUJDRA== gives one byte
    // more, ABCD. Where not a single byte can be decoded, the processor keeps its own state.
    const Case cases[] = {
        {"", nullptr},        {"QUJD", "ABC"},
        {"QUJD!!!!", "ABC"},  // a bad character after the first group keeps the group
        {"QUJDRA==", "ABCD"}, // padding
        {"!QUJD", nullptr},   // nothing decodes
        {"=AAA", nullptr},    // padding in the first places
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // Has to come before the holder is made, which reads the value while being built. It also
        // replaces what the previous pass's holder stored when it went.
        settings->setValue ("filterState", c.stored);
        auto holder = makeHolder();
        auto& p = processorOf (*holder);
        if (c.applied == nullptr)
        {
            EXPECT_EQ (p.stateApplications, 0);
        }
        else
        {
            EXPECT_EQ (p.stateApplications, 1);
            EXPECT_EQ (p.state.toString(), juce::String (c.applied));
        }
    }
}

TEST_F (StndlPluginHolderTest, WithoutSettingsNothingIsReadOrStored)
{
    // Built without makeHolder, which would put the fixture's settings in place of null.
    juce::PropertySet* none = nullptr;
    auto holder =
        std::make_unique<cmn::StndlPluginHolder> (none, [] { return std::make_unique<StndlTestProcessor>(); });
    EXPECT_EQ (processorOf (*holder).stateApplications, 0);
    holder.reset();
    // Neither construction nor destruction touched the fixture's settings.
    EXPECT_FALSE (settings->containsKey ("filterState"));
}

TEST_F (StndlPluginHolderTest, ARefusedSavedSetUpIsReportedKeptAndTheHolderStillRuns)
{
    settings->setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"No Such Card\" "
                                      "audioInputDeviceName=\"No Such Card\"/>");

    std::stringstream captured;
    // Catches what the holder writes to the error stream while being built. The old buffer goes
    // back before the checks, because the local one disappears with this test.
    auto* old = std::cerr.rdbuf (captured.rdbuf());
    auto holder = makeHolder();
    std::cerr.rdbuf (old);

    EXPECT_TRUE (captured.str().find ("refused") != std::string::npos) << captured.str();
    EXPECT_TRUE (captured.str().find ("No Such Card") != std::string::npos) << captured.str();
    ASSERT_NE (holder->processor, nullptr);

    // The user's choice survives for the next start, when the device may be back.
    holder.reset();
    // Gives null if the text is not XML, so the next line checks that before the attribute is
    // read.
    auto stored = settings->getXmlValue ("audioSetup");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), juce::String ("No Such Card"));
}

TEST_F (StndlPluginHolderTest, BlocksPassThroughThePlayerToTheProcessorAndGoSilentOnceSuspended)
{
    auto holder = makeHolder();
    auto& p = processorOf (*holder);
    FakeDevice device;
    // With a real device gone, the calls made by this test are the only ones to reach the player.
    holder->deviceManager.closeAudioDevice();

    holder->audioDeviceAboutToStart (&device);
    // At least one rather than exactly one, since a device opened during construction may have
    // prepared the processor before.
    EXPECT_GE (p.prepares.load(), 1);
    EXPECT_EQ (p.getSampleRate(), 48000.0);

    // The outputs start at 9.0, a value the processor cannot produce from these inputs, so a block
    // that was not written would show.
    std::vector<float> inL (256, 0.8f), inR (256, -0.4f), outL (256, 9.0f), outR (256, 9.0f);
    const float* ins[] = {inL.data(), inR.data()};
    float* outs[] = {outL.data(), outR.data()};
    holder->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 256, {});

    EXPECT_EQ (p.blocks.load(), 1);
    // The processor halves its input: 0.8 becomes 0.4 and -0.4 becomes -0.2.
    EXPECT_FLOAT_EQ (outL[100], 0.4f);
    EXPECT_FLOAT_EQ (outR[255], -0.2f);

    p.suspendProcessing (true);
    holder->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 256, {});
    // The count stays at 1 because the suspended processor is not called, and the output has to be
    // cleared rather than keep the 0.4 of the block before.
    EXPECT_EQ (p.blocks.load(), 1);
    EXPECT_FLOAT_EQ (outL[100], 0.0f);
    p.suspendProcessing (false);

    // Ends what the start call began while the fake device still exists.
    holder->audioDeviceStopped();
}

TEST_F (StndlPluginHolderTest, MaxSizeEnforcerSplitsBlocksIntoDeviceSizedPieces)
{
    // Notes the length and first sample of every piece it receives and copies the first input to
    // all outputs, so lost or misplaced pieces show in the result.
    struct Recorder : public juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* in, int, float* const* out, int numOuts, int n,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            lengths.push_back (n);
            firstInput.push_back (in[0][0]);
            for (int c = 0; c < numOuts; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] = in[0][i];
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override {}
        std::vector<int> lengths;
        std::vector<float> firstInput;
        int starts = 0;
    } recorder;

    cmn::StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (recorder);
    std::vector<float> in (600), out0 (600), out1 (600);
    // Each sample holds its own index, so a value tells where in the block it came from.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) i;
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};

    // Before the device starts there is no size to split by: passed on whole.
    enforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 600, {});
    EXPECT_EQ (recorder.lengths, std::vector<int> ({600}));

    FakeDevice device;
    enforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (recorder.starts, 1);
    EXPECT_EQ (enforcer.getMaximumSize(), 256);

    recorder.lengths.clear();
    enforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 600, {});
    // 600 samples at no more than 256 make 256 + 256 + 88. The last piece therefore starts at
    // sample 512.
    EXPECT_EQ (recorder.lengths, std::vector<int> ({256, 256, 88}));
    EXPECT_EQ (recorder.firstInput.back(), 512.0f);
    // The last sample in the second output shows that the output pointers move along with the
    // input pointers.
    EXPECT_EQ (out1[599], 599.0f);

    recorder.lengths.clear();
    enforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 0, {});
    // An empty block makes no call at all, not one of length zero.
    EXPECT_TRUE (recorder.lengths.empty());
}

TEST_F (StndlPluginHolderTest, TheDeviceOpensWithTheProcessorsMainChannelsAndAMidiEffectGetsOneOutput)
{
    struct Case
    {
        const char* name;
        StndlTestProcessor::Layout layout;
        // Expected results: how often the device opens, then how many channels it is asked for.
        int opens, inputs, outputs;
    };
    // A layout with inputs also has an enabled stereo side-chain. Counting all inputs would give 4
    // and 3 in the first two rows; only the main bus may count, so 2 and 1 are expected.
    const Case cases[] = {
        {"stereo in and out", {2, 2, false}, 1, 2, 2},
        {"mono in, stereo out", {1, 2, false}, 1, 1, 2},
        {"no input channels: no inputs wanted", {0, 2, false}, 1, 0, 2},
        {"a MIDI effect without audio: one output", {0, 0, true}, 1, 0, 1},
        {"neither audio nor MIDI effect: no device opens", {0, 0, false}, 0, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto holder = makeHolder (c.layout);
        // Drops a device found during construction, so that the recording device is opened from a
        // closed state.
        holder->deviceManager.closeAudioDevice();
        const auto record = openRecordingDevice (*holder);

        EXPECT_EQ (record->opens, c.opens);
        EXPECT_EQ (record->openedInputs.countNumberOfSetBits(), c.inputs);
        EXPECT_EQ (record->openedOutputs.countNumberOfSetBits(), c.outputs);
    }
}

TEST_F (StndlPluginHolderTest, DestroyingTheHolderWhileADeviceRunsStopsThePlayerOnceBeforeThePlayerGoes)
{
    // The holder lets its processor go before it leaves the device, so the player's stop reaches no processor of
    // the holder's. A witness takes the processor's place on the player as the processor is deleted, and notes
    // each time it is released: by the stop (it is still the player's processor then) or by the player going.
    struct Witness : StndlTestProcessor
    {
        juce::AudioProcessorPlayer* player = nullptr;
        std::vector<juce::String> releases;
        void releaseResources() override
        {
            // Tells the two moments apart: while the device stops, the player still names this
            // processor; when the player is being destroyed it no longer does.
            releases.push_back (player->getCurrentProcessor() == this ? "stopped" : "player gone");
        }
    } witness;

    // Calls the hook from its destructor, which is the moment the holder lets the processor go.
    // Without a hook it does nothing extra.
    struct Handing : StndlTestProcessor
    {
        std::function<void()> onDelete;
        ~Handing() override
        {
            if (onDelete)
                onDelete();
        }
    };

    auto holder = std::make_unique<cmn::StndlPluginHolder> (settings.get(), [] { return std::make_unique<Handing>(); });
    holder->deviceManager.closeAudioDevice();
    const auto record = openRecordingDevice (*holder);
    auto* device = dynamic_cast<RecordingDevice*> (holder->deviceManager.getCurrentAudioDevice());
    // This and the next two checks make sure that a device is running and the player is feeding
    // the holder's processor, without which the order of destruction would not be tested.
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->isPlaying());
    ASSERT_EQ (holder->player.getCurrentProcessor(), holder->processor.get());

    // Needed because reset clears the smart pointer before it deletes the holder, so the hook
    // could not reach the player through it.
    auto* raw = holder.get();
    witness.player = &raw->player;
    dynamic_cast<Handing&> (*holder->processor).onDelete = [raw, &witness] { raw->player.setProcessor (&witness); };

    holder.reset();
    // A single entry says two things: the stop came while the player was whole, and the player's
    // own end did not release the processor a second time.
    EXPECT_EQ (witness.releases, std::vector<juce::String> ({"stopped"}));
}
} // namespace
