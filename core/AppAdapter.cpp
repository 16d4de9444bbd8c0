#include "core/AppAdapter.h"

#include "core/EmbeddedResources.h"
#include "core/ProductInfo.h"
#include "core/SettingsFile.h"

namespace cmn
{
IAppAdapter::IAppAdapter()
    : settingsFile (SettingsFile::getInstance())
{
}

IAppAdapter::~IAppAdapter() = default;

juce::String IAppAdapter::getProductTitle() const
{
    return ProductInfo::title;
}

juce::String IAppAdapter::getContactUrl() const
{
    return {};
}

bool IAppAdapter::getFactoryPresetFiles (std::vector<juce::MemoryBlock>&) const
{
    return false;
}

juce::String IAppAdapter::getFourCharacterCode() const
{
    return ProductInfo::fourCharacterCode;
}

juce::String IAppAdapter::getUpdateHost() const
{
    return {};
}

juce::StringArray IAppAdapter::getConnectivityProbeUrls() const
{
    return {};
}

std::shared_ptr<IAppAdapter> IAppAdapter::getInstance()
{
    // One strong reference lives until JUCE shuts down, so the adapter (and the settings it keeps loaded) survives
    // every caller dropping its own copy. It goes with JUCE's other shut-down objects, before the message manager:
    // the settings' pending write, async updaters and deferred actions all need it, and a static would only let go
    // of them at exit, when the message manager (and statics JUCE's threads use) may be gone already. A process
    // that never shuts JUCE down keeps the adapter to the end.
    struct ProcessWideReference : juce::DeletedAtShutdown
    {
        explicit ProcessWideReference (std::shared_ptr<IAppAdapter> a)
            : adapter (std::move (a))
        {
        }
        std::shared_ptr<IAppAdapter> adapter;
    };

    struct Record
    {
        juce::SpinLock lock;
        std::weak_ptr<IAppAdapter> weak;
    };
    static Record record;

    const juce::SpinLock::ScopedLockType sl (record.lock);

    if (auto existing = record.weak.lock())
        return existing;

    auto created = std::shared_ptr<IAppAdapter> (std::make_shared<AppAdapterImpl>());
    record.weak = created;
    new ProcessWideReference (created); // owned by DeletedAtShutdown
    return created;
}

juce::File IAppAdapter::getUserPresetsFolder()
{
    const auto relative =
        legaliseName (ProductInfo::maker) + "/" + "Plugin_Presets" + "/" + legaliseName (ProductInfo::title);
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (relative);
}
} // namespace cmn

//==============================================================================
juce::URL AppAdapterImpl::getWebSiteUrl() const
{
    return juce::URL ("https://www.kestrum.com");
}

juce::String AppAdapterImpl::getNotice() const
{
    return "Fuzz and distortion for guitar";
}

juce::String AppAdapterImpl::getVersionString() const
{
    return cmn::ProductInfo::version;
}

int AppAdapterImpl::getLogoImageId() const
{
    return 36;
}

juce::String AppAdapterImpl::getContactUrl() const
{
    return "https://www.kestrum.com/contact";
}

int AppAdapterImpl::getLicenceAgreementTextId() const
{
    return 32;
}

juce::String AppAdapterImpl::getPresetFileExtension() const
{
    return cmn::ProductInfo::presetFileExtension;
}

// The update host and the probe addresses come from the build (CMake cache variables FM_UPDATE_HOST and
// FM_CONNECTIVITY_PROBE_URL_1..4, see core/CMakeLists.txt). Their defaults reach nobody: a name under the reserved
// ".invalid" domain never resolves, and the probes knock at closed loopback ports, so an ordinary build reports
// that no internet site is reachable. A release build sets the vendor's real addresses.
juce::String AppAdapterImpl::getUpdateHost() const
{
    return FM_UPDATE_HOST;
}

juce::StringArray AppAdapterImpl::getConnectivityProbeUrls() const
{
    juce::StringArray urls{FM_CONNECTIVITY_PROBE_URL_1, FM_CONNECTIVITY_PROBE_URL_2, FM_CONNECTIVITY_PROBE_URL_3,
                           FM_CONNECTIVITY_PROBE_URL_4};
    urls.removeEmptyStrings();
    return urls;
}

bool AppAdapterImpl::getFactoryPresetFiles (std::vector<juce::MemoryBlock>& files) const
{
    // Every id gives exactly one file, none is skipped: a damaged one becomes a preset without state,
    // which the preset manager leaves out.
    for (const auto id : factoryPresetIds)
    {
        files.emplace_back();
        loadProductResource (id, files.back());
    }

    return true;
}
