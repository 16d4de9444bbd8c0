#pragma once

#include "core/DeferredAction.h"
#include "core/Signal.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace cmn
{
/** Makes a name safe to use in a file name: removes every character of #@,;:<>*^|?\/ and double
    quotes, then turns spaces into underscores. The text is not shortened.
*/
juce::String legaliseName (const juce::String& name);

/** The folder that holds the product's configuration files: "Kestrum" under $XDG_CONFIG_HOME
    (~/.config when the variable is unset, empty or not an absolute path).
*/
juce::File getAppDataFolder();

/** Options for a configuration file in getAppDataFolder(): application name = the legalised product
    title followed by nameSuffix, file suffix = extension (a missing leading "." is added). The folder
    name is absolute, so options.getDefaultFile() names the file in getAppDataFolder().
*/
juce::PropertiesFile::Options makeAppDataOptions (const juce::String& nameSuffix, const juce::String& extension);

/** The preferences that every instance of the product shares on this computer ("GlobalSettings").

    One process-wide object (getInstance). It loads once, repairs a damaged file from its backup or from
    defaults, tells its listeners and connected slots of every changed property and writes the file on
    the message loop's next turn after any change. Writers never save explicitly. All tree access
    happens on the message thread.
*/
class SettingsFile : public juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A property of the settings tree (of the root or of any node below it) changed. */
        virtual void settingChanged (const juce::Identifier& name, const juce::var& value) = 0;

        /** Reserved hook; never called by the settings object. */
        virtual void settingsReloaded() {}
    };

    using SettingSignal = krm::Signal<const juce::String&>;

    /** Prefer getInstance(); a separate object is only useful in tests. Call load() before use. */
    SettingsFile();
    ~SettingsFile() override;

    /** The process-wide settings object, created and loaded on first use. Safe from any thread. */
    static std::shared_ptr<SettingsFile> getInstance();

    /** Reads the file (once per object), repairs it, fills in the defaults and writes it back. Only a regular
        file of at most maxFileBytes is read; anything else there (a named pipe, a link to a device, a huge
        file) is damaged and moved aside like a file that does not parse. */
    void load();
    bool isLoaded() const noexcept { return loaded; }

    /** A root property; void when absent. Loads first when not yet loaded. */
    juce::var getValue (const juce::Identifier& name);

    /** Sets a root property (no undo). Listeners are told and the file is written on the next turn. */
    void setValue (const juce::Identifier& name, const juce::var& value);

    /** The root "GlobalSettings" for child-node access. */
    juce::ValueTree getTree() const { return tree; }

    /** The "Colours" child (invalid when missing). */
    juce::ValueTree getColoursTree() const;

    /** The first stored theme whose "theme_name" equals the name (invalid when none). */
    juce::ValueTree getThemeColoursTree (const juce::String& themeName) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Connects a slot that receives the name of every changed property (the slot filters by key itself).
        The connection is kept under the key and cut when the settings object dies; the returned handle
        lets a subscriber that dies first cut it too (keep it in a ScopedConnection).
    */
    SettingSignal::Connection connectSettingSlot (const juce::String& key,
                                                  std::function<void (const juce::String&)> slot);

    template <typename Object>
    SettingSignal::Connection connectSettingSlot (const juce::String& key, Object* object,
                                                  void (Object::*member) (const juce::String&))
    {
        return connectSettingSlot (key, [object, member] (const juce::String& name) { (object->*member) (name); });
    }

    /** Writes the file now. An invalid tree is never written (the file stays as it is). */
    void save();

    /** Writes a change still waiting for the message loop's next turn, now (for a process about to end). */
    void saveIfPending();

    /** The settings file's full path, fixed by load(). */
    juce::File getFile() const { return file; }

    /** The backup beside the file (its full path with "_bak" appended). */
    juce::File getBackupFile() const;

    /** How often the file has been written by this object (diagnostics and tests). */
    int getNumWrites() const noexcept { return numWrites.load(); }

    /** The validity rule of a settings document: root "GlobalSettings" whose children, ignoring any
        "AdvState", are exactly "RecentPaths", "Colours", "ActiveThemes" in this order.
    */
    static bool isValidSettingsXml (const juce::XmlElement* xml);

    /** Emitted with the name of every changed property, after the listeners were told. */
    SettingSignal settingChanged;

    /** The largest settings file read: a few stored themes take a few KB; a larger file is damaged. */
    static constexpr size_t maxFileBytes = 4u * 1024u * 1024u;

    /** Lower and upper bound applied to a stored "global_scale". */
    static constexpr double minGlobalScale = 0.25, maxGlobalScale = 4.0;

private:
    struct AsyncSettingsSaver : public juce::AsyncUpdater
    {
        explicit AsyncSettingsSaver (SettingsFile& s)
            : settings (s)
        {
        }
        ~AsyncSettingsSaver() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { settings.save(); }
        SettingsFile& settings;
    };

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    void moveDamagedFileAside();
    void addRootDefaults();
    void addDefaultThemes();
    void applyGlobalScale();

    bool loaded = false;
    juce::CriticalSection lock;
    juce::ListenerList<Listener> listeners;
    juce::File file;
    juce::ValueTree tree{"GlobalSettings"};
    AsyncSettingsSaver saver{*this};
    std::map<juce::String, std::vector<SettingSignal::ScopedConnection>> slotRegistry;
    std::atomic<int> numWrites{0};
    krm::DeferredAction messageThread{4}; // the desktop scale is set there when loading elsewhere

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
} // namespace cmn
