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

// A preset pack linked into the user folder (its folder, a category folder below the user's vendor folder, also when
// that is itself linked elsewhere, or one of its files) belongs to whoever made it. Whatever the user does to one of
// its presets, the pack stays byte for byte as it was: a save writes a copy into the user's own folder (or is refused
// where its file would land in the pack), a rename or a delete is refused with where the pack is, and the start-up's
// clean-up of interrupted saves passes its files over.
TEST_F (UserLibraryFixture, APackReachedThroughALinkStaysAsItWasWhateverTheUserDoes)
{
    enum class Link
    {
        packFolder,       // user folder/Pack -> the pack
        categoryInLinked, // user folder/User -> a synced folder, and its Crunchy -> the pack's Crunchy
        fileInItsPlace,   // user folder/User/Crunchy/Lead.fuzzmarlin_preset -> the pack's file
        fileElsewhere     // user folder/Favourite.fuzzmarlin_preset -> the pack's file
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
        {Link::categoryInLinked, Action::saveUnchanged, {}},
        {Link::categoryInLinked, Action::saveEdited, {}},
        {Link::categoryInLinked, Action::saveUnderAnotherName, {}},
        {Link::categoryInLinked, Action::rename, {}},
        {Link::categoryInLinked, Action::remove, {}},
        {Link::categoryInLinked, Action::startUpCleanUp, {}},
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

    const auto anHour = juce::RelativeTime::hours (1);

    for (const auto& c : cases)
    {
        const auto label = "link " + std::to_string ((int) c.link) + ", action " + std::to_string ((int) c.action);
        SCOPED_TRACE (label);

        // The pack: a preset and a stale leftover of an interrupted save beside it (same uid).
        userFolder().deleteRecursively();
        pack.deleteRecursively();
        ASSERT_TRUE (userFolder().createDirectory());
        ASSERT_TRUE (userPreset ("Lead", "Crunchy").saveToFile (packLead));
        const auto packLeftover = fmtest::writeSaveLeftover (userPreset ("Lead", "Crunchy"), packLead, anHour);
        ASSERT_TRUE (packLeftover.existsAsFile());

        juce::File listed;
        switch (c.link)
        {
        case Link::packFolder:
            ASSERT_TRUE (makeLink (pack, own ("Pack")));
            listed = own ("Pack/Crunchy/Lead.fuzzmarlin_preset");
            break;
        case Link::categoryInLinked:
        {
            const auto synced = home.getHome().getChildFile ("Sync/Presets");
            synced.deleteRecursively();
            ASSERT_TRUE (synced.createDirectory());
            ASSERT_TRUE (makeLink (synced, own ("User")));
            ASSERT_TRUE (makeLink (pack.getChildFile ("Crunchy"), synced.getChildFile ("Crunchy")));
            listed = own ("User/Crunchy/Lead.fuzzmarlin_preset");
            break;
        }
        case Link::fileInItsPlace:
            ASSERT_TRUE (makeLink (packLead, own ("User/Crunchy/Lead.fuzzmarlin_preset")));
            ASSERT_TRUE (makeLink (packLeftover, own ("User/Crunchy/" + packLeftover.getFileName())));
            listed = own ("User/Crunchy/Lead.fuzzmarlin_preset");
            break;
        case Link::fileElsewhere:
            ASSERT_TRUE (makeLink (packLead, own ("Favourite.fuzzmarlin_preset")));
            listed = own ("Favourite.fuzzmarlin_preset");
            break;
        }

        // A leftover of the user's own, which the clean-up does remove.
        ASSERT_TRUE (userPreset ("Pad", "Mine").saveToFile (own ("Mine/Pad.fuzzmarlin_preset")));
        const auto ownLeftover =
            fmtest::writeSaveLeftover (userPreset ("Pad", "Mine"), own ("Mine/Pad.fuzzmarlin_preset"), anHour);
        ASSERT_TRUE (ownLeftover.existsAsFile());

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

namespace
{
/** The regular files below a folder (links not followed), by their path relative to it. */
std::set<juce::String> realFilesBelow (const juce::File& folder)
{
    std::set<juce::String> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(), error), end; !error && it != end;
         it.increment (error))
        if (!it->is_symlink() && it->is_regular_file())
            files.insert (juce::File (it->path().string()).getRelativePathFrom (folder));
    return files;
}

juce::String linkTarget (const juce::File& link)
{
    std::error_code error;
    return fs::read_symlink (link.getFullPathName().toStdString(), error).string();
}

juce::String digestOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::MD5 (bytes).toHexString();
}
} // namespace

// The folder saves go to (the user folder's "User") may be a link to a folder elsewhere, a synced one say, and the
// user folder itself may be a link too. Either way it is the user's own: a save writes there, an edit saved under
// another name moves there instead of leaving a copy, a rename renames there, a delete deletes there and the clean-up
// of interrupted saves tidies it; the library is each time what a rescan reads, and the links stay as they were.
TEST_F (UserLibraryFixture, ALinkedSaveFolderIsTheUsersOwnWhereverItLeads)
{
    enum class Action
    {
        saveNew,
        saveEdited,
        saveUnderAnotherName,
        rename,
        remove
    };

    struct Case
    {
        Action action;
        std::set<juce::String> filesAfter; // in the synced folder
        juce::String current;              // the current preset's file below User after a save
    };

    const Case cases[] = {
        {Action::saveNew, {"Crunchy/Lead.fuzzmarlin_preset", "Clean/Fresh.fuzzmarlin_preset"}, "Clean/Fresh"},
        {Action::saveEdited, {"Crunchy/Lead.fuzzmarlin_preset"}, "Crunchy/Lead"},
        {Action::saveUnderAnotherName, {"Crunchy/Renamed.fuzzmarlin_preset"}, "Crunchy/Renamed"},
        {Action::rename, {"Other/Renamed.fuzzmarlin_preset"}, {}},
        {Action::remove, {}, {}},
    };

    const auto synced = home.getHome().getChildFile ("Sync/Presets");
    const auto elsewhere = home.getHome().getChildFile ("Elsewhere/Presets");

    for (const bool presetFolderLinked : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("preset folder linked " + std::to_string (presetFolderLinked) + ", action " +
                          std::to_string ((int) c.action));

            userFolder().deleteRecursively();
            elsewhere.deleteRecursively();
            synced.deleteRecursively();
            if (presetFolderLinked)
                ASSERT_TRUE (elsewhere.createDirectory() && makeLink (elsewhere, userFolder()));
            else
                ASSERT_TRUE (userFolder().createDirectory());

            // The synced folder: a preset, and a stale leftover of an interrupted save beside it.
            ASSERT_TRUE (
                userPreset ("Lead", "Crunchy").saveToFile (synced.getChildFile ("Crunchy/Lead.fuzzmarlin_preset")));
            ASSERT_TRUE (fmtest::writeSaveLeftover (userPreset ("Lead", "Crunchy"),
                                                    synced.getChildFile ("Crunchy/Lead.fuzzmarlin_preset"),
                                                    juce::RelativeTime::hours (1))
                             .existsAsFile());
            const auto saveFolder = userFolder().getChildFile ("User");
            ASSERT_TRUE (makeLink (synced, saveFolder));
            const auto leadBefore = digestOf (synced.getChildFile ("Crunchy/Lead.fuzzmarlin_preset"));

            presets().rescanPresetFolder (userFolder());
            const auto listed = saveFolder.getChildFile ("Crunchy/Lead.fuzzmarlin_preset");
            const auto* linked = byFile (listed);
            ASSERT_NE (linked, nullptr);
            EXPECT_TRUE (presets().isUserPresetFile (listed));
            EXPECT_FALSE (presets().isLinkedPresetFile (listed));
            presets().loadPreset (*linked);

            juce::Result result = juce::Result::ok();
            switch (c.action)
            {
            case Action::saveNew:
                result = presets().savePreset ("Fresh", "Clean");
                break;
            case Action::saveEdited:
                editTheSound();
                result = presets().savePreset ("Lead", "Crunchy", listed);
                break;
            case Action::saveUnderAnotherName:
                editTheSound();
                result = presets().savePreset ("Renamed", "Crunchy", listed);
                break;
            case Action::rename:
                result = presets().renameUserPreset (*linked, "Renamed", "Other");
                break;
            case Action::remove:
                result = presets().deleteUserPreset (*linked);
                break;
            }

            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (realFilesBelow (synced), c.filesAfter);
            EXPECT_EQ (linkTarget (saveFolder), synced.getFullPathName());
            EXPECT_TRUE (realFilesBelow (userFolder()).empty()); // nothing went beside the link
            if (presetFolderLinked)
                EXPECT_EQ (linkTarget (userFolder()), elsewhere.getFullPathName());
            if (c.action == Action::saveEdited)
                EXPECT_NE (digestOf (listed), leadBefore);

            if (c.current.isNotEmpty())
            {
                ASSERT_NE (presets().getCurrentPreset(), nullptr);
                EXPECT_EQ (presets().getCurrentPreset()->file,
                           saveFolder.getChildFile (c.current + ".fuzzmarlin_preset"));
                EXPECT_FALSE (presets().isPresetDirty());
            }
            EXPECT_EQ (byFile (listed) != nullptr, c.filesAfter.count ("Crunchy/Lead.fuzzmarlin_preset") != 0);

            const auto changed = describeLibrary (presets());
            presets().rescanPresetFolder (userFolder());
            EXPECT_EQ (changed, describeLibrary (presets()));
        }
}

// Where a save cannot go, the message says what is in the way (which link, and where it leads) and names a way out
// that works: doing it, the save then succeeds. A linked category (a pack), also below a linked save folder, and a
// linked preset file are refused by themselves; a save folder that cannot take presets (its link leads nowhere, to
// a file or around the preset folder, or a file stands in its place) refuses every save until it is mended.
TEST_F (UserLibraryFixture, ASaveThatALinkRefusesSaysAWayOutThatWorks)
{
    const auto pack = home.getHome().getChildFile ("Shared/Pack");
    const auto synced = home.getHome().getChildFile ("Sync/Presets");
    const auto saveFolder = userFolder().getChildFile ("User");

    struct Case
    {
        const char* what;
        std::function<bool()> setUp;
        std::vector<juce::String> says;
        std::function<bool()> mend; // what the message says to do, when it is more than choosing another name
        juce::String name, category;
        juce::File lands; // where the save then writes
    };

    const auto lead = [] (const juce::File& folder) { return folder.getChildFile ("Crunchy/Lead.fuzzmarlin_preset"); };
    const auto none = [] { return true; };

    const Case cases[] = {
        {"a category linked to a pack",
         [&] { return makeLink (pack.getChildFile ("Crunchy"), saveFolder.getChildFile ("Crunchy")); },
         {"The category \"Crunchy\" is a link to " + pack.getFullPathName() + "/Crunchy",
          "Nothing was saved: save under another category, or with none."},
         none,
         "Lead",
         "",
         saveFolder.getChildFile ("Lead.fuzzmarlin_preset")},
        {"a category linked to a pack below a linked save folder",
         [&]
         {
             return synced.createDirectory() && makeLink (synced, saveFolder) &&
                    makeLink (pack.getChildFile ("Crunchy"), synced.getChildFile ("Crunchy"));
         },
         {"The category \"Crunchy\" is a link to " + pack.getFullPathName() + "/Crunchy",
          "save under another category, or with none"},
         none,
         "Lead",
         "Clean",
         synced.getChildFile ("Clean/Lead.fuzzmarlin_preset")},
        {"a linked preset file",
         [&] { return makeLink (lead (pack), lead (saveFolder)); },
         {"\"Crunchy/Lead\" is a link to " + lead (pack).getFullPathName(),
          "Nothing was saved: save under another name."},
         none,
         "Lead 2",
         "Crunchy",
         saveFolder.getChildFile ("Crunchy/Lead 2.fuzzmarlin_preset")},
        {"a category link that leads nowhere",
         [&] { return makeLink (home.getHome().getChildFile ("Missing"), saveFolder.getChildFile ("Crunchy")); },
         {"which does not exist", "save under another category, or with none"},
         none,
         "Lead",
         "",
         saveFolder.getChildFile ("Lead.fuzzmarlin_preset")},
        {"a save folder link that leads nowhere",
         [&] { return makeLink (synced, saveFolder); },
         {"a link to " + synced.getFullPathName() + ", which does not exist",
          "create that folder, or remove the link \"User\""},
         [&] { return synced.createDirectory().wasOk(); },
         "Lead",
         "Crunchy",
         lead (synced)},
        {"a save folder link to a file",
         [&]
         {
             return home.getHome().getChildFile ("notes.txt").replaceWithText ("x") &&
                    makeLink (home.getHome().getChildFile ("notes.txt"), saveFolder);
         },
         {"which is not a folder", "make the link lead to a folder, or remove the link \"User\""},
         [&] { return saveFolder.deleteFile(); },
         "Lead",
         "Crunchy",
         lead (saveFolder)},
        {"a save folder link around the preset folder",
         [&] { return makeLink (home.getHome(), saveFolder); },
         {"a link to " + home.getHome().getFullPathName() + ", which holds your preset folder itself",
          "or remove the link \"User\""},
         [&] { return saveFolder.deleteFile(); },
         "Lead",
         "Crunchy",
         lead (saveFolder)},
        {"a save folder link to itself",
         [&] { return makeLink (saveFolder, saveFolder); },
         {"Your presets are saved in \"User\", a link to itself, a loop that leads to no folder.",
          "Nothing was saved: make the link lead to a folder, or remove it"},
         [&] { return saveFolder.deleteFile(); },
         "Lead",
         "Crunchy",
         lead (saveFolder)},
        {"two links that lead to each other as the save folder",
         [&]
         {
             const auto other = home.getHome().getChildFile ("Other");
             return makeLink (other, saveFolder) && makeLink (saveFolder, other);
         },
         {"a link to " + home.getHome().getFullPathName() + "/Other, which is a link back to \"User\", a loop",
          "make the link lead to a folder, or remove it"},
         [&] { return saveFolder.deleteFile(); },
         "Lead",
         "Crunchy",
         lead (saveFolder)},
        {"a category link to itself",
         [&] { return makeLink (saveFolder.getChildFile ("Crunchy"), saveFolder.getChildFile ("Crunchy")); },
         {"The category \"Crunchy\" is a link to itself, a loop that leads nowhere.",
          "save under another category, or with none"},
         none,
         "Lead",
         "",
         saveFolder.getChildFile ("Lead.fuzzmarlin_preset")},
        {"a file in the save folder's place",
         [&] { return saveFolder.replaceWithText ("not a folder"); },
         {"a file of that name is in its place", "move or rename that file"},
         [&] { return saveFolder.moveFileTo (saveFolder.getSiblingFile ("User.txt")); },
         "Lead",
         "Crunchy",
         lead (saveFolder)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& folder : {userFolder(), pack, synced, home.getHome().getChildFile ("notes.txt"),
                                   home.getHome().getChildFile ("Other")})
            folder.deleteRecursively();
        ASSERT_TRUE (userFolder().createDirectory());
        ASSERT_TRUE (userPreset ("Lead", "Crunchy").saveToFile (lead (pack)));
        ASSERT_TRUE (c.setUp());
        presets().rescanPresetFolder (userFolder());
        presets().loadPreset (*presets().getDefaultPreset());
        const auto packBefore = snapshotTree (pack);

        const auto refused = presets().savePreset ("Lead", "Crunchy");
        ASSERT_TRUE (refused.failed());
        for (const auto& words : c.says)
            EXPECT_TRUE (refused.getErrorMessage().contains (words)) << refused.getErrorMessage();
        // A loop is no missing folder: creating one cannot help.
        if (krm::leadsRoundInALoop (saveFolder))
        {
            EXPECT_FALSE (refused.getErrorMessage().contains ("does not exist")) << refused.getErrorMessage();
        }
        EXPECT_EQ (presets().getCurrentPreset(), presets().getDefaultPreset());
        EXPECT_EQ (snapshotTree (pack), packBefore);

        ASSERT_TRUE (c.mend());
        const auto saved = presets().savePreset (c.name, c.category);
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        EXPECT_TRUE (c.lands.existsAsFile());
        EXPECT_TRUE (presets().isUserPresetFile (presets().getCurrentPreset()->file));
        EXPECT_EQ (snapshotTree (pack), packBefore);
    }
}

// Renaming the user vendor moves the presets from the old vendor's folder into the new one's, and either may be a
// link to a folder elsewhere: the presets go into where the new one leads, and out of where the old one leads (whose
// link stays). Where the new folder cannot take them (its link leads nowhere, to a file or around the preset folder)
// or both names lead to one folder (writing one file and deleting the other would lose it), nothing is moved.
TEST_F (UserLibraryFixture, RenamingTheVendorMovesPresetsThroughLinksAndNeverLosesOne)
{
    const auto synced = home.getHome().getChildFile ("Sync/Presets");
    const auto inUser = userFolder().getRelativePathFrom (home.getHome()) + "/";
    const juce::String leadPath ("Crunchy/Lead.fuzzmarlin_preset");

    struct Case
    {
        const char* what;
        bool oldLinked;
        std::function<bool()> linkNew;
        bool moved;
        juce::String nowIn; // where the preset file really is afterwards, relative to home
    };

    const auto alice = [this] { return userFolder().getChildFile ("Alice"); };
    const auto leadPreset = userPreset ("Lead", "Crunchy"); // made while a processor is there
    const Case cases[] = {
        {"old folder linked", true, [] { return true; }, true, inUser + "Alice/" + leadPath},
        {"new folder linked", false, [&] { return synced.createDirectory().wasOk() && makeLink (synced, alice()); },
         true, "Sync/Presets/" + leadPath},
        {"new folder link leads nowhere", false, [&] { return makeLink (synced, alice()); }, false,
         inUser + "User/" + leadPath},
        {"new folder link to a file", false,
         [&]
         {
             return home.getHome().getChildFile ("notes.txt").replaceWithText ("x") &&
                    makeLink (home.getHome().getChildFile ("notes.txt"), alice());
         },
         false, inUser + "User/" + leadPath},
        {"new folder link around the preset folder", false, [&] { return makeLink (home.getHome(), alice()); }, false,
         inUser + "User/" + leadPath},
        {"both linked to one folder", true, [&] { return makeLink (synced, alice()); }, false,
         "Sync/Presets/" + leadPath},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.reset();
        for (const auto& f : {userFolder(), synced, home.getHome().getChildFile ("notes.txt")})
            f.deleteRecursively();
        const auto oldFolder = c.oldLinked ? synced : userFolder().getChildFile ("User");
        ASSERT_TRUE (krm::Preset (leadPreset).saveToFile (oldFolder.getChildFile (leadPath)));
        if (c.oldLinked)
            ASSERT_TRUE (makeLink (synced, userFolder().getChildFile ("User")));
        ASSERT_TRUE (c.linkNew());
        const auto bytes = digestOf (oldFolder.getChildFile (leadPath));

        processor = std::make_unique<FuzzMarlinProcessor>();
        ASSERT_TRUE (fmtest::waitForLibrary (presets()));
        ASSERT_NE (presets().getLibrary().count (krm::PresetManager::userVendorBase), 0u);

        EXPECT_EQ (presets().setUserVendor ("Alice"), c.moved);
        std::set<juce::String> presetFiles;
        for (const auto& f : realFilesBelow (home.getHome()))
            if (f.endsWith (".fuzzmarlin_preset"))
                presetFiles.insert (f);
        EXPECT_EQ (presetFiles, std::set<juce::String>{c.nowIn});
        if (c.oldLinked)
            EXPECT_EQ (linkTarget (userFolder().getChildFile ("User")), synced.getFullPathName());

        if (c.moved)
        {
            const auto* moved = presets().findPreset ("{Lead}", {});
            ASSERT_NE (moved, nullptr);
            EXPECT_EQ (moved->vendor, "Alice");
            EXPECT_EQ (moved->file, alice().getChildFile (leadPath));
            EXPECT_TRUE (presets().isUserPresetFile (moved->file));
        }
        else
        {
            EXPECT_EQ (presets().getUserVendor(), "User");
            EXPECT_EQ (digestOf (home.getHome().getChildFile (c.nowIn)), bytes);
        }
    }
}

// A link between folders of the user's own makes two names for one file. Saving an edited preset, or renaming it,
// from one name to the other writes the file and keeps it: the old name is not deleted as though it were another
// file, in a plain save folder and in a linked one.
TEST_F (UserLibraryFixture, TwoNamesOfOneFileNeverLoseIt)
{
    const auto synced = home.getHome().getChildFile ("Sync/Presets");

    for (const bool saveFolderLinked : {false, true})
        for (const bool rename : {false, true})
        {
            SCOPED_TRACE ("save folder linked " + std::to_string (saveFolderLinked) + ", rename " +
                          std::to_string (rename));
            userFolder().deleteRecursively();
            synced.deleteRecursively();
            const auto saveFolder = userFolder().getChildFile ("User");
            const auto real = saveFolderLinked ? synced : saveFolder;
            ASSERT_TRUE (
                userPreset ("Lead", "Crunchy").saveToFile (real.getChildFile ("Crunchy/Lead.fuzzmarlin_preset")));
            if (saveFolderLinked)
                ASSERT_TRUE (makeLink (synced, saveFolder));
            ASSERT_EQ (::symlink ("Crunchy", real.getChildFile ("Alias").getFullPathName().toRawUTF8()), 0);

            presets().rescanPresetFolder (userFolder());
            const auto listed = saveFolder.getChildFile ("Crunchy/Lead.fuzzmarlin_preset");
            const auto* entry = byFile (listed);
            ASSERT_NE (entry, nullptr);
            presets().loadPreset (*entry);
            editTheSound();
            const auto before = digestOf (listed);

            const auto result = rename ? presets().renameUserPreset (*entry, "Lead", "Alias")
                                       : presets().savePreset ("Lead", "Alias", listed);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            ASSERT_TRUE (real.getChildFile ("Crunchy/Lead.fuzzmarlin_preset").existsAsFile());
            if (!rename)
                EXPECT_NE (digestOf (listed), before);
            EXPECT_EQ (krm::Preset::loadFromFile (listed).category, "Alias");
        }
}
