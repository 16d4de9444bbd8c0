/*
 * Loads the shared preferences into one value tree, repairs and completes it, and writes it back
 * as XML after changes. A load takes the main file, else the backup, else an empty tree, then
 * fills the gaps, saves once and only then starts listening to the tree. From there a property
 * change goes to the listeners, then to the connected slots, and then queues a write for the
 * message loop. getInstance() shares one object through a weak pointer, so it dies with its last
 * holder, and the destructor flushes a write still waiting.
 */
#include "core/SettingsFile.h"

#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "core/RegularFile.h"
#include "theme/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace cmn
{
namespace
{
const juce::Identifier rootType ("GlobalSettings");
const juce::Identifier recentPathsType ("RecentPaths");
const juce::Identifier coloursType ("Colours");
const juce::Identifier activeThemesType ("ActiveThemes");
const juce::Identifier advStateType ("AdvState");
const juce::Identifier themeType ("Theme");

const juce::Identifier themeNameKey ("theme_name");
const juce::Identifier firstKey ("first");
const juce::Identifier secondKey ("second");
const juce::Identifier globalScaleKey ("global_scale");

// Keys every stored theme carries but nothing here reads; custom themes get these defaults.
struct StoredOnlyKey
{
    const char* name;
    // Chooses which default applies: text when true, flag when false. The flag rows hold a null
    // text, so it must be read only after this check.
    bool isText;
    bool flag;
    const char* text;
};

constexpr StoredOnlyKey storedOnlyKeys[] = {
    {"straight_connections", false, false, nullptr}, {"connection_style", true, false, "1"},
    {"square_iolets", false, false, nullptr},        {"square_object_corners", false, false, nullptr},
    {"object_flag_outlined", false, false, nullptr}, {"iolet_spacing_edge", false, false, nullptr},
    {"highlight_syntax", false, true, nullptr},
};

// A file that does not parse, also one nested deeper than anything we write, counts as damaged; so does anything
// that is no regular file of a sensible size: a named pipe would block the first construction for ever, a link
// to a device would read without end, and a huge file would cost its size in memory at every start.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& f, juce::MemoryBlock& bytes)
{
    if (!krm::readRegularFile (f, SettingsFile::maxFileBytes, bytes))
        return nullptr;

    // Read as the framework reads a file's text: a byte-order mark says UTF-16 or is skipped.
    return krm::parseOutsideXml (juce::MemoryInputStream (bytes, false).readEntireStreamAsString());
}

juce::ValueTree makeBuiltInTheme (const juce::String& name, juce::String ThemeColourEntry::*column)
{
    juce::ValueTree theme (themeType);
    theme.setProperty (themeNameKey, name, nullptr);
    for (const auto& [key, entry] : themeColourTable)
        theme.setProperty (juce::Identifier (entry.id), entry.*column, nullptr);
    return theme;
}

// Appends when the index is at or past the end, so entries must be set in ascending order: on an
// empty list, index 0 and then 1 give two entries, while index 1 alone would land at position 0.
void setNameEntry (juce::StringArray& names, int index, const juce::String& text)
{
    if (index < names.size())
        names.set (index, text);
    else
        names.add (text);
}

struct InstanceRecord
{
    juce::SpinLock lock;
    SettingsFile* object = nullptr;
    std::weak_ptr<SettingsFile> weak;
};

InstanceRecord& instanceRecord()
{
    static InstanceRecord record;
    return record;
}
} // namespace

//==============================================================================
juce::String legaliseName (const juce::String& name)
{
    return name.removeCharacters ("#@,;:<>*^|?\\/\"").replaceCharacter (' ', '_');
}

juce::File getAppDataFolder()
{
    juce::File base;
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (juce::String::fromUTF8 (xdg));
    else
        base = juce::File ("~/.config");

    return base.getChildFile (ProductInfo::maker);
}

juce::PropertiesFile::Options makeAppDataOptions (const juce::String& nameSuffix, const juce::String& extension)
{
    juce::PropertiesFile::Options options;
    options.applicationName = legaliseName (ProductInfo::title) + nameSuffix;
    options.filenameSuffix = extension.startsWithChar ('.') ? extension : "." + extension;
    // An absolute folder name overrides JUCE's Linux default (a folder in the home directory).
    options.folderName = getAppDataFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    return options;
}

//==============================================================================
SettingsFile::SettingsFile() = default;

SettingsFile::~SettingsFile()
{
    tree.removeListener (this);

    // A change made just before the last holder let go must still reach the disk.
    saveIfPending();

    slotRegistry.clear();
    settingChanged.disconnectAll();
}

std::shared_ptr<SettingsFile> SettingsFile::getInstance()
{
    auto& record = instanceRecord();
    const juce::SpinLock::ScopedLockType sl (record.lock);

    if (auto existing = record.weak.lock())
        return existing;

    // The lock is held until load() has finished, so a second thread waits and receives a complete
    // object. The spin lock is not re-entrant: nothing called from load() may call getInstance().
    auto created = std::make_shared<SettingsFile>();
    created->load();
    record.object = created.get();
    record.weak = created;
    return created;
}

juce::File SettingsFile::getBackupFile() const
{
    return juce::File (file.getFullPathName() + "_bak");
}

void SettingsFile::load()
{
    if (loaded)
        return;

    // Set before any work, so a failed read is not tried again; the object then runs on the backup
    // or the defaults.
    loaded = true;
    file = makeAppDataOptions ("_plugin", ".config").getDefaultFile();

    if (!file.existsAsFile())
    {
        file.create();
    }
    else
    {
        juce::MemoryBlock bytes;
        auto xml = parseFile (file, bytes);

        if (isValidSettingsXml (xml.get()))
        {
            tree = juce::ValueTree::fromXml (*xml);
            // The bytes just read, not the file read again: what is backed up is what was checked.
            getBackupFile().replaceWithData (bytes.getData(), bytes.getSize());
        }
        else
        {
            // Moved before the backup is tried, so that the save below writes a new file at this
            // path instead of replacing the damaged one.
            moveDamagedFileAside();

            const auto backup = getBackupFile();
            std::unique_ptr<juce::XmlElement> backupXml;
            if (backup.existsAsFile())
                backupXml = parseFile (backup, bytes);

            if (isValidSettingsXml (backupXml.get()))
                tree = juce::ValueTree::fromXml (*backupXml);
            else
                file.create();
        }
    }

    addRootDefaults();

    // The order of this list matters: on a new tree the children are appended in it, and
    // isValidSettingsXml() refuses any other order at the next start.
    for (const auto& type : {recentPathsType, coloursType, activeThemesType})
        if (!tree.getChildWithName (type).isValid())
            tree.appendChild (juce::ValueTree (type), nullptr);

    addDefaultThemes();
    applyGlobalScale();
    // Saved directly because the listener is attached only afterwards. Attached earlier, the
    // defaults filled in above would have gone through valueTreePropertyChanged() and queued
    // another write.
    save();

    tree.addListener (this);
}

void SettingsFile::moveDamagedFileAside()
{
    const auto folder = file.getParentDirectory();
    auto target = folder.getChildFile (".settings_damaged");

    // Looks for a free name, since moving onto an existing file would replace it. With
    // .settings_damaged and .settings_damaged_1 present, the loop stops at .settings_damaged_2.
    for (int n = 1; target.exists(); ++n)
        target = folder.getChildFile (".settings_damaged_" + juce::String (n));

    file.moveFileTo (target);
}

void SettingsFile::addRootDefaults()
{
    const std::pair<juce::Identifier, juce::var> defaults[] = {
        {"view_mode", 0},
        {"view_scale", 1.0},
        {"theme_name", "Default"},
        {"default_font", "Inter"},
        {"show_all_audio_device_rates", true},
    };

    for (const auto& [key, value] : defaults)
        if (!tree.hasProperty (key) || tree[key].toString().isEmpty())
            tree.setProperty (key, value, nullptr);
}

void SettingsFile::addDefaultThemes()
{
    auto active = tree.getChildWithName (activeThemesType);
    auto colours = tree.getChildWithName (coloursType);

    if (!active.hasProperty (firstKey))
        active.setProperty (firstKey, "Default", nullptr);
    if (!active.hasProperty (secondKey))
        active.setProperty (secondKey, "Dark", nullptr);

    const auto first = active[firstKey].toString();
    const auto second = active[secondKey].toString();
    const auto themeName = tree[themeNameKey].toString();

    // The theme in use must be one of the two active ones: with Default and Dark active, a stored
    // Light is set back to Default.
    if (themeName != first && themeName != second)
        tree.setProperty (themeNameKey, first, nullptr);

    setNameEntry (themeNames, 0, first);
    setNameEntry (themeNames, 1, second);

    const juce::ValueTree builtIns[] = {
        makeBuiltInTheme ("Default", &ThemeColourEntry::defaultColour),
        makeBuiltInTheme ("Dark", &ThemeColourEntry::darkColour),
        makeBuiltInTheme ("Light", &ThemeColourEntry::lightColour),
    };

    if (colours.getNumChildren() == 0)
    {
        colours.removeAllProperties (nullptr);
        for (const auto& builtIn : builtIns)
            colours.appendChild (builtIn.createCopy(), nullptr);
        return;
    }

    auto findBuiltIn = [&builtIns] (const juce::var& name) -> const juce::ValueTree*
    {
        for (const auto& builtIn : builtIns)
            if (builtIn[themeNameKey] == name)
                return &builtIn;
        return nullptr;
    };

    // Adds a built-in theme that the stored list lacks, compared by name. A copy goes in, because
    // the original must stay the separate reference that the repair below takes colours from.
    for (const auto& builtIn : builtIns)
        if (!colours.getChildWithProperty (themeNameKey, builtIn[themeNameKey]).isValid())
            colours.appendChild (builtIn.createCopy(), nullptr);

    for (auto theme : colours)
    {
        // Only themes named like a built-in get missing colours filled in; a custom theme has no
        // reference to take them from, so its colours stay as stored.
        if (const auto* builtIn = findBuiltIn (theme[themeNameKey]))
        {
            for (const auto& [key, entry] : themeColourTable)
            {
                const juce::Identifier colourKey (entry.id);
                const auto stored = theme[colourKey].toString();
                // Eight zeros count as unset, like an empty entry, so a built-in theme gets its
                // own colour back.
                if (!theme.hasProperty (colourKey) || stored.isEmpty() || stored == "00000000")
                    theme.setProperty (colourKey, (*builtIn)[colourKey], nullptr);
            }

            for (const auto& k : storedOnlyKeys)
                if (!theme.hasProperty (k.name))
                    theme.setProperty (k.name, juce::String(), nullptr);
        }
        else
        {
            // Typed defaults here, where a built-in gets empty text: a custom theme without
            // connection_style receives "1", one without highlight_syntax receives true.
            for (const auto& k : storedOnlyKeys)
                if (!theme.hasProperty (k.name))
                    theme.setProperty (k.name, k.isText ? juce::var (k.text) : juce::var (k.flag), nullptr);
        }
    }
}

void SettingsFile::applyGlobalScale()
{
    if (!tree.hasProperty (globalScaleKey))
        return;

    const auto scale = static_cast<double> (tree[globalScaleKey]);
    // Text that is no number converts to 0 and is ignored here with negative and non-finite
    // values, leaving the desktop scale as it was. A usable number is limited instead: 10 becomes
    // 4 and 0.1 becomes 0.25. The stored property is not changed.
    if (!std::isfinite (scale) || scale <= 0.0)
        return;

    // A hand-edited or damaged value must not make the interface unusably tiny or huge.
    const auto limited = (float) juce::jlimit (minGlobalScale, maxGlobalScale, scale);

    // The first load may run on any thread, but the desktop may only be changed on the message
    // thread. The lambda holds a copy of the number, so it needs nothing from this object when it
    // runs.
    messageThread.callOnMessageThread ([limited] { juce::Desktop::getInstance().setGlobalScaleFactor (limited); });
}

void SettingsFile::saveIfPending()
{
    if (saver.isUpdatePending())
    {
        // Cancelled first, so the queued callback does not write the same tree a second time.
        saver.cancelPendingUpdate();
        save();
    }
}

void SettingsFile::save()
{
    // Writing empty text over the file would throw away every preference: keep the file instead.
    if (!tree.isValid() || file == juce::File())
        return;

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    const auto text = xml->toString();
    // JUCE writes the text to a temporary file and then swaps it in, so a failed write does not
    // leave a half-written file, and it is not counted.
    if (file.replaceWithText (text, false, false, nullptr))
        ++numWrites;
}

bool SettingsFile::isValidSettingsXml (const juce::XmlElement* xml)
{
    if (xml == nullptr || xml->getTagName() != rootType.toString())
        return false;

    const juce::Identifier expected[] = {recentPathsType, coloursType, activeThemesType};
    size_t next = 0;

    for (auto* child : xml->getChildIterator())
    {
        if (child->getTagName() == advStateType.toString())
            continue;
        // Here next is the position of the child expected now. RecentPaths, AdvState, Colours,
        // ActiveThemes take it to 1, 1, 2, 3, which passes; without ActiveThemes it ends at 2 and
        // fails. The size test comes first, so a fourth counted child is refused before the array
        // is read past its end.
        if (next >= std::size (expected) || child->getTagName() != expected[next].toString())
            return false;
        ++next;
    }

    return next == std::size (expected);
}

//==============================================================================
juce::var SettingsFile::getValue (const juce::Identifier& name)
{
    load();
    return tree[name];
}

void SettingsFile::setValue (const juce::Identifier& name, const juce::var& value)
{
    // Needs a loaded object: the tree listener that tells others and queues the write is attached
    // by load(). Setting an equal value of the same type causes no callback.
    tree.setProperty (name, value, nullptr);
}

juce::ValueTree SettingsFile::getColoursTree() const
{
    return tree.getChildWithName (coloursType);
}

juce::ValueTree SettingsFile::getThemeColoursTree (const juce::String& themeName) const
{
    return getColoursTree().getChildWithProperty (themeNameKey, themeName);
}

void SettingsFile::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    listeners.add (listener); // ListenerList ignores a listener it already holds
}

void SettingsFile::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.remove (listener);
}

SettingsFile::SettingSignal::Connection
SettingsFile::connectSettingSlot (const juce::String& key, std::function<void (const juce::String&)> slot)
{
    auto connection = settingChanged.connect (std::move (slot));
    // The registry's copy and the returned handle refer to the same slot; whichever disconnects
    // first cuts it, and the other then has nothing left to cut.
    slotRegistry[key].emplace_back (connection);
    return connection;
}

void SettingsFile::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // Read once, so each listener gets the same value even if an earlier one sets the property
    // again. A removed property arrives as void.
    const auto value = node[property];
    listeners.call ([&] (Listener& l) { l.settingChanged (property, value); });
    settingChanged (property.toString());
    // Requests merge until the callback runs: ten changes in one turn give one write.
    saver.triggerAsyncUpdate();
}

// Adding or removing a node only queues a write; listeners and slots hear of property changes
// alone.
void SettingsFile::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    saver.triggerAsyncUpdate();
}

void SettingsFile::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    saver.triggerAsyncUpdate();
}
} // namespace cmn
