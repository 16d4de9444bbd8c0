#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "core/AppAdapter.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"
#include "support/JuceTestEnvironment.h"
#include "support/PresetLibrary.h"
#include "support/ScopedTempHome.h"

#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

struct UserLibraryFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();

    pdb::PresetManager& presets() { return *static_cast<pdb::PresetManager*> (processor->getPresetManager()); }
    juce::File userFolder() const { return cmn::IAppAdapter::getUserPresetsFolder(); }

    /** A user preset file's content: the factory "Default" chain under another name, category and uid. */
    krm::Preset userPreset (const juce::String& name, const juce::String& category, const juce::String& uid = {})
    {
        krm::Preset p (presets().getLibrary().at (0));
        p.name = name;
        p.vendor = "User";
        p.category = category;
        p.uid = uid.isNotEmpty() ? uid : "{" + name + "}";
        return p;
    }

    const krm::Preset* byFile (const juce::File& file)
    {
        for (const auto& [key, p] : presets().getLibrary())
            if (p.file == file)
                return &p;
        return nullptr;
    }

    /** Turns the fuzz drive's sustain, so that the current state differs from the preset's. */
    void editTheSound()
    {
        for (auto* node : processor->getChain().getNodes())
            if (auto* sustain = node->getParameters().getParameter ("sustain"))
                sustain->setValueNotifyingHost (sustain->getValue() > 0.5f ? 0.1f : 0.9f);
    }
};

bool makeLink (const juce::File& target, const juce::File& link)
{
    link.getParentDirectory().createDirectory();
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

/** Every entry below a folder, links not followed: a file by its bytes' digest, a link by where it leads. */
std::map<std::string, std::string> snapshotTree (const juce::File& folder)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(), error), end; !error && it != end;
         it.increment (error))
    {
        const auto& path = it->path();
        if (it->is_symlink())
            tree[path.string()] = "-> " + fs::read_symlink (path).string();
        else if (it->is_regular_file())
        {
            juce::MemoryBlock bytes;
            juce::File (path.string()).loadFileAsData (bytes);
            tree[path.string()] = juce::MD5 (bytes).toHexString().toStdString();
        }
        else
            tree[path.string()] = "folder";
    }
    return tree;
}
} // namespace

// A preset pack linked into the user folder (its folder, the user's vendor folder, or one of its files) belongs to
// whoever made it. Whatever the user does to one of its presets, the pack stays byte for byte as it was: a save
// writes a copy into the user's own folder (or is refused where its file would land in the pack), a rename or a
// delete is refused with where the pack is, and the start-up's clean-up of interrupted saves passes its files over.
TEST_F (UserLibraryFixture, APackReachedThroughALinkStaysAsItWasWhateverTheUserDoes)
{
    enum class Link
    {
        packFolder,     // user folder/Pack -> the pack
        vendorFolder,   // user folder/User -> the pack (the link at the top of the user folder)
        fileInItsPlace, // user folder/User/Crunchy/Lead.fuzzmarlin_preset -> the pack's file
        fileElsewhere   // user folder/Favourite.fuzzmarlin_preset -> the pack's file
    };

    enum class Action
    {
        saveUnchanged,
        saveEdited,
        saveUnderAnotherName,
        rename,
        remove,
        startUpCleanUp
    };

    const auto pack = home.getHome().getChildFile ("Shared/Pack");
    const auto packLead = pack.getChildFile ("Crunchy/Lead.fuzzmarlin_preset");
    const auto own = [&] (const juce::String& path) { return userFolder().getChildFile (path); };

    struct Case
    {
        Link link;
        Action action;
        juce::String copy; // the copy written in the user's own folder; empty: refused
    };

    const Case cases[] = {
        {Link::packFolder, Action::saveUnchanged, "User/Crunchy/Lead.fuzzmarlin_preset"},
        {Link::packFolder, Action::saveEdited, "User/Crunchy/Lead.fuzzmarlin_preset"},
        {Link::packFolder, Action::saveUnderAnotherName, "User/Crunchy/Renamed.fuzzmarlin_preset"},
        {Link::packFolder, Action::rename, {}},
        {Link::packFolder, Action::remove, {}},
        {Link::packFolder, Action::startUpCleanUp, {}},
        {Link::vendorFolder, Action::saveUnchanged, {}},
        {Link::vendorFolder, Action::saveEdited, {}},
        {Link::vendorFolder, Action::saveUnderAnotherName, {}},
        {Link::vendorFolder, Action::rename, {}},
        {Link::vendorFolder, Action::remove, {}},
        {Link::vendorFolder, Action::startUpCleanUp, {}},
        {Link::fileInItsPlace, Action::saveUnchanged, {}},
        {Link::fileInItsPlace, Action::saveEdited, {}},
        {Link::fileInItsPlace, Action::saveUnderAnotherName, "User/Crunchy/Renamed.fuzzmarlin_preset"},
        {Link::fileInItsPlace, Action::rename, {}},
        {Link::fileInItsPlace, Action::remove, {}},
        {Link::fileInItsPlace, Action::startUpCleanUp, {}},
        {Link::fileElsewhere, Action::saveUnchanged, "User/Crunchy/Lead.fuzzmarlin_preset"},
        {Link::fileElsewhere, Action::saveEdited, "User/Crunchy/Lead.fuzzmarlin_preset"},
        {Link::fileElsewhere, Action::saveUnderAnotherName, "User/Crunchy/Renamed.fuzzmarlin_preset"},
        {Link::fileElsewhere, Action::rename, {}},
        {Link::fileElsewhere, Action::remove, {}},
    };

    const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    for (const auto& c : cases)
    {
        const auto label = "link " + std::to_string ((int) c.link) + ", action " + std::to_string ((int) c.action);
        SCOPED_TRACE (label);

        // The pack: a preset and a stale leftover of an interrupted save beside it (same uid).
        userFolder().deleteRecursively();
        pack.deleteRecursively();
        ASSERT_TRUE (userFolder().createDirectory());
        ASSERT_TRUE (userPreset ("Lead", "Crunchy").saveToFile (packLead));
        const auto packLeftover = pack.getChildFile ("Crunchy/Lead_temp1a2b3c4d.fuzzmarlin_preset");
        ASSERT_TRUE (userPreset ("Lead", "Crunchy").saveToFile (packLeftover));
        ASSERT_TRUE (packLeftover.setLastModificationTime (hourAgo));

        juce::File listed;
        switch (c.link)
        {
        case Link::packFolder:
            ASSERT_TRUE (makeLink (pack, own ("Pack")));
            listed = own ("Pack/Crunchy/Lead.fuzzmarlin_preset");
            break;
        case Link::vendorFolder:
            ASSERT_TRUE (makeLink (pack, own ("User")));
            listed = own ("User/Crunchy/Lead.fuzzmarlin_preset");
            break;
        case Link::fileInItsPlace:
            ASSERT_TRUE (makeLink (packLead, own ("User/Crunchy/Lead.fuzzmarlin_preset")));
            ASSERT_TRUE (makeLink (packLeftover, own ("User/Crunchy/Lead_temp1a2b3c4d.fuzzmarlin_preset")));
            listed = own ("User/Crunchy/Lead.fuzzmarlin_preset");
            break;
        case Link::fileElsewhere:
            ASSERT_TRUE (makeLink (packLead, own ("Favourite.fuzzmarlin_preset")));
            listed = own ("Favourite.fuzzmarlin_preset");
            break;
        }

        // A leftover of the user's own, which the clean-up does remove.
        const auto ownLeftover = own ("Mine/Pad_temp5e6f.fuzzmarlin_preset");
        ASSERT_TRUE (userPreset ("Pad", "Mine").saveToFile (own ("Mine/Pad.fuzzmarlin_preset")));
        ASSERT_TRUE (userPreset ("Pad", "Mine").saveToFile (ownLeftover));
        ASSERT_TRUE (ownLeftover.setLastModificationTime (hourAgo));

        // The user folder's links are part of what must stay.
        const auto packBefore = snapshotTree (home.getHome().getChildFile ("Shared"));
        auto linksBefore = snapshotTree (userFolder());
        for (auto it = linksBefore.begin(); it != linksBefore.end();)
            it = it->second.rfind ("-> ", 0) == 0 ? std::next (it) : linksBefore.erase (it);

        presets().rescanPresetFolder (userFolder());
        const auto* linked = byFile (listed);
        ASSERT_NE (linked, nullptr);
        presets().loadPreset (*linked);

        juce::Result result = juce::Result::ok();
        switch (c.action)
        {
        case Action::saveUnchanged:
            result = presets().savePreset ("Lead", "Crunchy", listed);
            break;
        case Action::saveEdited:
            editTheSound();
            result = presets().savePreset ("Lead", "Crunchy", listed);
            break;
        case Action::saveUnderAnotherName:
            result = presets().savePreset ("Renamed", "Crunchy", listed);
            break;
        case Action::rename:
            result = presets().renameUserPreset (*linked, "Renamed", "Crunchy");
            break;
        case Action::remove:
            result = presets().deleteUserPreset (*linked);
            break;
        case Action::startUpCleanUp:
        {
            FuzzMarlinProcessor another;
            ASSERT_TRUE (fmtest::waitForLibrary (*another.getPresetManager()));
            EXPECT_FALSE (ownLeftover.exists());
            break;
        }
        }

        EXPECT_EQ (snapshotTree (home.getHome().getChildFile ("Shared")), packBefore);
        for (const auto& [path, target] : linksBefore)
            EXPECT_EQ (snapshotTree (userFolder())[path], target) << path;

        if (c.action == Action::startUpCleanUp)
            continue;

        if (c.copy.isNotEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            const auto copy = own (c.copy);
            EXPECT_TRUE (krm::isOwnFile (copy, userFolder()));
            ASSERT_NE (presets().getCurrentPreset(), nullptr);
            EXPECT_EQ (presets().getCurrentPreset()->file, copy);
            EXPECT_NE (byFile (listed), nullptr); // the pack's preset is listed still
        }
        else
        {
            // Refused, saying where the pack is.
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains (pack.getFullPathName())) << result.getErrorMessage();
            EXPECT_EQ (presets().getCurrentPreset()->file, listed);
        }
    }
}

namespace
{
/** What a person and a host see of the library: each entry's key, uid, name, vendor, category and file. */
std::vector<juce::String> describeLibrary (const krm::PresetManager& m)
{
    std::vector<juce::String> entries;
    for (const auto& [key, p] : m.getLibrary())
        entries.push_back (juce::String (key) + " " + p.uid + " " + p.name + " " + p.vendor + " " + p.category + " " +
                           p.file.getFullPathName());
    return entries;
}
} // namespace

// Several files may hold one preset (copied in a file manager): same uid, same name. Each is a step of its own for
// next and previous, and the host's current program is the copy in use; a state that names the preset finds the
// copy it was saved with, and one that names only the uid finds the first.
TEST_F (UserLibraryFixture, CopiesOfOnePresetAreEachAStepAndAStateFindsItsOwnCopy)
{
    for (const auto* path : {"User/Lead.fuzzmarlin_preset", "User/Lead (copy).fuzzmarlin_preset",
                             "User/Lead (another copy).fuzzmarlin_preset", "Old/Lead.fuzzmarlin_preset"})
        ASSERT_TRUE (userPreset ("Lead", {}, "{same}").saveToFile (userFolder().getChildFile (path)));
    ASSERT_TRUE (userPreset ("Riff", {}).saveToFile (userFolder().getChildFile ("User/Riff.fuzzmarlin_preset")));
    presets().rescanPresetFolder (userFolder());
    ASSERT_EQ (presets().getLibrary().size(), 21u + 5u);

    // From the last factory preset on, "next" visits every copy once.
    presets().loadPreset (presets().getLibrary().at (20));
    std::set<juce::File> visited;
    for (int step = 0; step < 5; ++step)
    {
        presets().loadAdjacentPreset (true);
        const auto* current = presets().getCurrentPreset();
        ASSERT_NE (current, nullptr);
        EXPECT_EQ (presets().getCurrentPosition(), 21 + step);
        if (current->uid == "{same}")
            EXPECT_TRUE (visited.insert (current->file).second) << current->file.getFullPathName();
    }
    EXPECT_EQ (visited.size(), 4u);

    // ... and from the first preset (after the last, "next" wraps), "previous" walks back through them.
    presets().loadAdjacentPreset (true);
    EXPECT_EQ (presets().getCurrentPosition(), 0);
    visited.clear();
    for (int step = 0; step < 5; ++step)
    {
        presets().loadAdjacentPreset (false);
        if (presets().getCurrentPreset()->uid == "{same}")
            visited.insert (presets().getCurrentPreset()->file);
    }
    EXPECT_EQ (visited.size(), 4u);

    // A state saved with the third copy current restores to the third copy; undo of a later load returns to it.
    const auto third = std::next (presets().getLibrary().find (pdb::PresetManager::userVendorBase), 2);
    presets().loadPreset (third->second);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    presets().loadPreset (presets().getLibrary().at (0));
    processor->undoManager.undo();
    EXPECT_EQ (presets().getCurrentPreset(), &third->second);

    FuzzMarlinProcessor another;
    ASSERT_TRUE (fmtest::waitForLibrary (*another.getPresetManager()));
    another.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (another.getPresetManager()->getCurrentPreset()->file, third->second.file);

    // A state that names the uid alone (its file gone since) finds the first copy.
    juce::File (third->second.file).deleteFile();
    FuzzMarlinProcessor later;
    ASSERT_TRUE (fmtest::waitForLibrary (*later.getPresetManager()));
    later.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_NE (later.getPresetManager()->getCurrentPreset(), nullptr);
    EXPECT_EQ (later.getPresetManager()->getCurrentPreset()->uid, "{same}");
    EXPECT_EQ (later.getPresetManager()->getCurrentPreset(),
               later.getPresetManager()->findPreset ("{same}", juce::File()));
}

// A save, a rename or a delete changes the library by the one file it touched, never by reading the folder again:
// a file put there behind the library's back is not listed until the next rescan. Each time the library is what a
// rescan of the folder would make of it, key for key.
TEST_F (UserLibraryFixture, TheLibraryAfterASaveRenameOrDeleteIsWhatARescanReads)
{
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE (
            userPreset ("Preset " + juce::String (i), i % 3 == 0 ? juce::String() : "Cat " + juce::String (i % 4))
                .saveToFile (userFolder().getChildFile ("User/" + juce::String (i) + ".fuzzmarlin_preset")));
    for (const auto* path : {"User/Copy A.fuzzmarlin_preset", "User/Copy B.fuzzmarlin_preset"})
        ASSERT_TRUE (userPreset ("Copy", "Cat 1", "{copy}").saveToFile (userFolder().getChildFile (path)));
    auto guest = userPreset ("Guest", "Tones");
    guest.vendor = "Guest";
    ASSERT_TRUE (guest.saveToFile (userFolder().getChildFile ("Guest/Tones/Guest.fuzzmarlin_preset")));
    presets().rescanPresetFolder (userFolder());

    const auto entryNamed = [this] (const juce::String& name) -> const krm::Preset&
    {
        for (const auto& [key, p] : presets().getLibrary())
            if (p.name == name)
                return p;
        ADD_FAILURE() << "no preset " << name;
        return presets().getLibrary().at (0);
    };

    struct Step
    {
        const char* what;
        std::function<juce::Result()> act;
    };

    const Step steps[] = {
        {"save a new preset", [&] { return presets().savePreset ("Aardvark", "Cat 2"); }},
        {"save without a category", [&] { return presets().savePreset ("Zebra", ""); }},
        {"save over an existing file", [&] { return presets().savePreset ("Aardvark", "Cat 2"); }},
        {"save an edited preset under another category",
         [&]
         {
             const auto& edited = entryNamed ("Preset 5");
             presets().loadPreset (edited);
             return presets().savePreset ("Preset 5", "Cat 0", edited.file);
         }},
        {"rename", [&] { return presets().renameUserPreset (entryNamed ("Preset 7"), "Preset 77", "Cat 3"); }},
        {"rename one of two copies", [&] { return presets().renameUserPreset (entryNamed ("Copy"), "Copy", "Cat 2"); }},
        {"delete the current preset",
         [&]
         {
             presets().loadPreset (entryNamed ("Preset 10"));
             return presets().deleteUserPreset (entryNamed ("Preset 10"));
         }},
        {"delete another vendor's preset", [&] { return presets().deleteUserPreset (entryNamed ("Guest")); }},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto sneaky = userFolder().getChildFile ("User/Sneaky.fuzzmarlin_preset");
        ASSERT_TRUE (userPreset ("Sneaky", "").saveToFile (sneaky));

        const auto result = step.act();
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (byFile (sneaky), nullptr);

        ASSERT_TRUE (sneaky.deleteFile());
        const auto changed = describeLibrary (presets());
        const auto* current = presets().getCurrentPreset();
        const auto currentFile = current != nullptr ? current->file : juce::File();
        const auto position = presets().getCurrentPosition();
        const auto names = *presets().getProgramNames();

        presets().rescanPresetFolder (userFolder());
        EXPECT_EQ (changed, describeLibrary (presets()));
        EXPECT_EQ (presets().getCurrentPreset()->file, currentFile);
        EXPECT_EQ (presets().getCurrentPosition(), position);
        EXPECT_EQ (*presets().getProgramNames(), names);
    }
}

// A start with a large user folder waits for none of it: the processor is made, the default preset is current and
// a state restored at once names its own preset (a save of the state gives it back); the library lists the folder
// once the background read is taken in, and its entry then becomes current. A save made meanwhile is listed too.
TEST_F (UserLibraryFixture, AStartWithALargeFolderLoadsItAfterwardsAndKeepsTheRestoredPreset)
{
    constexpr int numPresets = 300;
    for (int i = 0; i < numPresets; ++i)
        ASSERT_TRUE (userPreset ("Preset " + juce::String (i), "Cat " + juce::String (i % 7))
                         .saveToFile (userFolder().getChildFile ("User/Cat " + juce::String (i % 7) + "/Preset " +
                                                                 juce::String (i) + ".fuzzmarlin_preset")));
    presets().rescanPresetFolder (userFolder());
    presets().loadPreset (*presets().findPreset ("{Preset 123}", {}));
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    struct Heard : krm::PresetManager::Listener
    {
        void libraryLoadingChanged() override { ++loadingChanges; }
        int loadingChanges = 0;
    } heard;

    // Nothing below runs the message loop until the wait: the read is delivered only there.
    auto started = std::make_unique<FuzzMarlinProcessor>();
    auto& m = *static_cast<pdb::PresetManager*> (started->getPresetManager());
    m.addListener (&heard);
    EXPECT_TRUE (m.isLibraryLoading());
    EXPECT_EQ (m.getLibrary().size(), 21u);
    EXPECT_EQ (m.getCurrentPreset(), m.getDefaultPreset());

    started->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_NE (m.getCurrentPreset(), nullptr);
    EXPECT_EQ (m.getCurrentPreset()->name, "Preset 123");
    juce::MemoryBlock savedMeanwhile;
    started->getStateInformation (savedMeanwhile);
    EXPECT_TRUE (krm::PresetManager::decodePresetData (savedMeanwhile).contains ("name=\"Preset 123\""));

    // A save meanwhile is written at once, and the library that is taken in holds it.
    ASSERT_TRUE (m.savePreset ("Saved Meanwhile", "Cat 0").wasOk());
    EXPECT_EQ (m.getCurrentPreset()->name, "Saved Meanwhile");
    m.loadPreset (*m.getDefaultPreset());
    started->undoManager.undo();

    ASSERT_TRUE (fmtest::waitForLibrary (m));
    EXPECT_EQ (m.getLibrary().size(), 21u + numPresets + 1u);
    EXPECT_EQ (*m.getProgramNames(),
               [&]
               {
                   juce::StringArray names;
                   for (const auto& [key, p] : m.getLibrary())
                       names.add (p.name);
                   return names;
               }());
    ASSERT_NE (m.getCurrentPreset(), nullptr);
    EXPECT_EQ (m.getCurrentPreset()->name, "Saved Meanwhile");
    EXPECT_EQ (m.getCurrentPreset(), m.findPreset (m.getCurrentPreset()->uid, m.getCurrentPreset()->file));
    EXPECT_EQ (m.getProgramNames()->getReference (m.getCurrentPosition()), "Saved Meanwhile");
    EXPECT_GE (heard.loadingChanges, 1);

    // Restored while loading and never loaded anew: the library's entry takes over once it is listed.
    auto restored = std::make_unique<FuzzMarlinProcessor>();
    auto& r = *restored->getPresetManager();
    ASSERT_TRUE (r.isLibraryLoading());
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (r.getCurrentPreset()->name, "Preset 123");
    ASSERT_TRUE (fmtest::waitForLibrary (r));
    EXPECT_EQ (r.getCurrentPreset(), r.findPreset ("{Preset 123}", {}));
    EXPECT_EQ (r.getProgramNames()->getReference (r.getCurrentPosition()), "Preset 123");

    // A processor that goes while its folder is still being read goes at once and leaves nothing behind.
    m.removeListener (&heard);
    started.reset();
    for (int i = 0; i < 3; ++i)
        FuzzMarlinProcessor gone;
    EXPECT_TRUE (fmtest::drainMessages());
}
