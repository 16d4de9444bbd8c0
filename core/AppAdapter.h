#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <vector>

namespace cmn
{
class SettingsFile;

/** Everything the shared application layer needs to know about the product, plus two pieces of
    process-wide run-time state (the wrapper type and the stand-alone device manager).
    One instance per process (getInstance); it keeps the global settings loaded until JUCE shuts down.
*/
class IAppAdapter
{
public:
    virtual ~IAppAdapter();

    virtual juce::String getProductTitle() const;
    virtual juce::URL getWebSiteUrl() const = 0;
    virtual juce::String getNotice() const = 0;
    virtual juce::String getVersionString() const = 0;
    virtual int getLogoImageId() const = 0;
    virtual juce::String getContactUrl() const;
    virtual int getLicenceAgreementTextId() const = 0;
    virtual juce::String getPresetFileExtension() const = 0;

    /** Appends the product's factory presets, each made from one preset file's bytes (the byte-block
        constructor, so without the plug-in check), and returns true; an adapter without factory presets
        appends nothing and returns false. A template so that this layer needs no preset class: it is
        instantiated where presets are known (`std::vector<krm::Preset>`). */
    template <typename PresetType>
    bool getFactoryPresets (std::vector<PresetType>& presets) const
    {
        std::vector<juce::MemoryBlock> files;
        if (!getFactoryPresetFiles (files))
            return false;

        for (const auto& file : files)
            presets.emplace_back (file.getData(), file.getSize());
        return true;
    }

    /** The bytes of every factory preset file, in the order they are offered; false (and nothing
        appended) when the product has none. */
    virtual bool getFactoryPresetFiles (std::vector<juce::MemoryBlock>& files) const;

    /** The product's four-character plug-in code. */
    virtual juce::String getFourCharacterCode() const;

    /** The host (name or address, with an optional ":port") that answers the latest-version query over
        https. A build setting: empty in the shared layer, which never asks anyone.
    */
    virtual juce::String getUpdateHost() const;

    /** The addresses probed, in order, to find out whether the computer reaches the internet at all before
        the latest-version query. A build setting: none in the shared layer.
    */
    virtual juce::StringArray getConnectivityProbeUrls() const;

    /** The process-wide adapter, created on first use and kept until JUCE shuts down (after which a call makes
        a new one). Safe from any thread. */
    static std::shared_ptr<IAppAdapter> getInstance();

    /** Documents/Kestrum/Plugin_Presets/Kestrum-FuzzMarlin (not created here). */
    static juce::File getUserPresetsFolder();

    /** Held by processor construction while it writes wrapperType. */
    juce::CriticalSection lock;

    /** juce::AudioProcessor::WrapperType of the running instance (6 stand-alone); 0 until a processor sets it. */
    std::atomic<int> wrapperType{0};

    /** The stand-alone host's device manager while it exists; null in a plug-in. Message thread only. */
    juce::AudioDeviceManager* deviceManager = nullptr;

    /** Keeps the global settings loaded for as long as the adapter lives. */
    std::shared_ptr<SettingsFile> settingsFile;

    /** Application-wide tail length in seconds, shown on the host audio page. */
    juce::Value tailLengthValue{juce::var (0.0)};

protected:
    IAppAdapter();

private:
    JUCE_DECLARE_NON_COPYABLE (IAppAdapter)
};
} // namespace cmn

/** This product's adapter. */
class AppAdapterImpl : public cmn::IAppAdapter
{
public:
    AppAdapterImpl() = default;

    juce::URL getWebSiteUrl() const override;
    juce::String getNotice() const override;
    juce::String getVersionString() const override;
    int getLogoImageId() const override;
    juce::String getContactUrl() const override;
    int getLicenceAgreementTextId() const override;
    juce::String getPresetFileExtension() const override;
    juce::String getUpdateHost() const override;
    juce::StringArray getConnectivityProbeUrls() const override;
    bool getFactoryPresetFiles (std::vector<juce::MemoryBlock>& files) const override;

    /** Resource ids of the factory presets in the order they are offered ("Default" first). */
    static constexpr int factoryPresetIds[] = {5,  1,  2,  3,  4,  6,  7,  8,  9,  10, 11,
                                               12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
};
