#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "core/AppAdapter.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"
#include "support/ScopedTempHome.h"

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct ProductPresetsFixture : ::testing::Test
{
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();

    pdb::PresetManager& presets() { return *static_cast<pdb::PresetManager*> (processor->getPresetManager()); }

    const krm::Preset* byName (const juce::String& name)
    {
        for (const auto& [key, p] : presets().getLibrary())
            if (p.name == name)
                return &p;
        return nullptr;
    }

    /** The fuzz drive's "sustain" in the chain, which the factory presets set differently. */
    float nodeValue (const juce::String& uid, const juce::String& paramId)
    {
        for (auto* node : processor->getChain().getNodes())
            if (node->getTypeUid() == uid)
                if (auto* v = node->getParameters().getRawParameterValue (paramId))
                    return v->load();
        return std::numeric_limits<float>::quiet_NaN();
    }

    float renderPeak()
    {
        processor->prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.2f * std::sin (0.04f * (float) (b * 512 + i)));
            processor->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 512));
        }
        return peak;
    }

    juce::File userFolder() const { return cmn::IAppAdapter::getUserPresetsFolder(); }
};

const char* const fuzzDriveUid = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";
} // namespace

TEST_F (ProductPresetsFixture, StartsWithTheFactoryPresetsAndDefaultLoadedWithoutUndo)
{
    const auto& library = presets().getLibrary();
    ASSERT_EQ (library.size(), 21u);
    EXPECT_EQ (library.begin()->first, 0);
    EXPECT_EQ (library.rbegin()->first, 20);
    EXPECT_EQ (library.at (0).name, "Default");
    EXPECT_EQ (library.at (1).name, "Blastodon");
    EXPECT_EQ (library.at (20).name, "Wrathborn");
    EXPECT_EQ (library.at (0).uid, "{A97FF5CD-50DF-CD29-8805-4E2A164A4567}");
    EXPECT_EQ (presets().getCurrentPreset(), &library.at (0));
    EXPECT_EQ (presets().getDefaultPreset(), &library.at (0));
    EXPECT_FALSE (presets().isPresetDirty());
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);

    // The host's program list is the library.
    EXPECT_EQ (processor->getNumPrograms(), 21);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (20), "Wrathborn");
    EXPECT_EQ (processor->getProgramName (999), "");
}

TEST_F (ProductPresetsFixture, LoadAndUndoBringBackTheGraphValuesAndSound)
{
    const auto defaultSustain = nodeValue (fuzzDriveUid, "sustain");
    const auto* wrathborn = byName ("Wrathborn");
    ASSERT_NE (wrathborn, nullptr);

    presets().loadPreset (*wrathborn);
    EXPECT_EQ (presets().getCurrentPreset(), wrathborn);
    EXPECT_EQ (processor->getCurrentProgram(), 20);
    const auto loadedSustain = nodeValue (fuzzDriveUid, "sustain");
    EXPECT_GT (renderPeak(), 0.01f);

    ASSERT_TRUE (processor->undoManager.canUndo());
    processor->undoManager.undo();
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
    EXPECT_FLOAT_EQ (nodeValue (fuzzDriveUid, "sustain"), defaultSustain);
    EXPECT_GT (renderPeak(), 0.01f);

    processor->undoManager.redo();
    EXPECT_FLOAT_EQ (nodeValue (fuzzDriveUid, "sustain"), loadedSustain);
}

TEST_F (ProductPresetsFixture, ABSwitchAndSyncAreEachOneUndoableStep)
{
    presets().switchABStates();
    EXPECT_TRUE (presets().getActiveSlot());
    processor->undoManager.undo();
    EXPECT_FALSE (presets().getActiveSlot());
    EXPECT_FALSE (processor->undoManager.canUndo());

    presets().syncABStates();
    EXPECT_TRUE (processor->undoManager.canUndo());
    processor->undoManager.undo();
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (ProductPresetsFixture, UserPresetsAreSavedRenamedDeletedAndRescannedInTheDocumentsTree)
{
    ASSERT_TRUE (presets().savePreset ("Lead", "Crunchy"));
    const auto file = userFolder().getChildFile ("User/Crunchy/Lead.fuzzmarlin_preset");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.isAChildOf (home.getDocuments()));
    ASSERT_EQ (presets().getLibrary().count (1000000), 1u);
    EXPECT_EQ (presets().getCurrentPreset(), &presets().getLibrary().at (1000000));
    EXPECT_FALSE (presets().isPresetDirty());

    // Saving is one undoable load: undo brings back "Default".
    processor->undoManager.undo();
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");

    const auto saved = presets().getLibrary().at (1000000);
    ASSERT_TRUE (presets().renameUserPreset (saved, "Rhythm", "Chug"));
    EXPECT_FALSE (file.existsAsFile());
    const auto renamedFile = userFolder().getChildFile ("User/Chug/Rhythm.fuzzmarlin_preset");
    EXPECT_TRUE (renamedFile.existsAsFile());
    ASSERT_EQ (presets().getLibrary().count (1000000), 1u);
    EXPECT_EQ (presets().getLibrary().at (1000000).name, "Rhythm");

    // A ".kr_preset" file is not the product's and is ignored by the rescan.
    const auto foreign = userFolder().getChildFile ("User/Chug/Other.kr_preset");
    ASSERT_TRUE (krm::Preset (saved).saveToFile (foreign));
    presets().rescanPresetFolder (userFolder());
    EXPECT_EQ (presets().getLibrary().size(), 22u);

    ASSERT_TRUE (presets().deleteUserPreset (presets().getLibrary().at (1000000)));
    EXPECT_FALSE (renamedFile.existsAsFile());
    EXPECT_EQ (presets().getLibrary().size(), 21u);
    EXPECT_TRUE (foreign.existsAsFile());
}

TEST_F (ProductPresetsFixture, AFailedSaveIsReportedAndChangesNothing)
{
    // A plain file where the vendor folder should be makes the write fail.
    userFolder().getChildFile ("User").replaceWithText ("in the way");
    EXPECT_FALSE (presets().savePreset ("Lead", "Crunchy"));
    EXPECT_EQ (presets().getCurrentPreset()->name, "Default");
    EXPECT_EQ (presets().getLibrary().size(), 21u);
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (ProductPresetsFixture, NamesAndFileAttributesCannotReachOutsideTheUserFolder)
{
    ASSERT_TRUE (presets().savePreset ("../../../escape", "../..//x"));
    juce::Array<juce::File> written;
    for (const auto& entry : juce::RangedDirectoryIterator (home.getHome(), true, "*.fuzzmarlin_preset"))
        written.add (entry.getFile());
    ASSERT_EQ (written.size(), 1);
    EXPECT_TRUE (written[0].isAChildOf (userFolder()));

    // A preset whose file came from outside text (its "preset_file") is refused for delete and rename.
    const auto outside = home.getHome().getChildFile ("keep.fuzzmarlin_preset");
    outside.replaceWithText ("mine");
    krm::Preset foreign (presets().getLibrary().at (0));
    foreign.file = outside;
    EXPECT_FALSE (presets().deleteUserPreset (foreign));
    EXPECT_FALSE (presets().renameUserPreset (foreign, "x", ""));
    EXPECT_EQ (outside.loadFileAsString(), "mine");
}

TEST_F (ProductPresetsFixture, SavingAnEditedPresetReplacesItsUserFileOnlyAfterTheWrite)
{
    ASSERT_TRUE (presets().savePreset ("Lead", "Crunchy"));
    const auto oldFile = userFolder().getChildFile ("User/Crunchy/Lead.fuzzmarlin_preset");
    ASSERT_TRUE (oldFile.existsAsFile());

    // A failed write keeps the old file.
    userFolder().getChildFile ("User/Clean").replaceWithText ("in the way");
    EXPECT_FALSE (presets().savePreset ("Lead", "Clean", oldFile));
    EXPECT_TRUE (oldFile.existsAsFile());
    userFolder().getChildFile ("User/Clean").deleteFile();

    ASSERT_TRUE (presets().savePreset ("Lead", "Clean", oldFile));
    EXPECT_FALSE (oldFile.exists());
    EXPECT_TRUE (userFolder().getChildFile ("User/Clean/Lead.fuzzmarlin_preset").existsAsFile());
    EXPECT_EQ (presets().getCurrentPreset()->category, "Clean");

    // A file outside the user folder is never the one replaced.
    const auto outside = home.getHome().getChildFile ("keep.fuzzmarlin_preset");
    outside.replaceWithText ("mine");
    ASSERT_TRUE (presets().savePreset ("Other", "", outside));
    EXPECT_EQ (outside.loadFileAsString(), "mine");
}

TEST_F (ProductPresetsFixture, HostileFilesInTheUserFolderAreSkippedAndNothingElseIsTouched)
{
    const auto folder = userFolder().getChildFile ("User");
    folder.createDirectory();

    const auto good = presets().getLibrary().at (0);
    juce::MemoryBlock valid;
    krm::Preset::encodeXml (*good.createXml(), valid);

    const auto write = [&] (const juce::String& name, const void* data, size_t size)
    { folder.getChildFile (name + ".fuzzmarlin_preset").replaceWithData (data, size); };

    write ("truncated", valid.getData(), valid.getSize() / 2);
    write ("wrongmagic", "XRPB\x01\x00\x10\x00\x00\x00garbage", 17);
    {
        juce::MemoryBlock huge (valid);
        static_cast<uint8_t*> (huge.getData())[9] = 0x7f; // declared length far beyond the cap
        write ("huge", huge.getData(), huge.getSize());
    }
    {
        juce::MemoryBlock bomb;
        juce::MemoryOutputStream out (bomb, false);
        out.write ("KRPB", 4);
        out.writeShort (1);
        out.writeInt (15 * 1024 * 1024);
        {
            juce::GZIPCompressorOutputStream z (out, 9);
            const juce::String spaces = juce::String::repeatedString (" ", 1 << 20);
            for (int i = 0; i < 15; ++i)
                z.write (spaces.toRawUTF8(), spaces.getNumBytesAsUTF8());
        }
        out.flush();
        write ("bomb", bomb.getData(), bomb.getSize());
    }
    {
        const juce::String laughs =
            "<?xml version=\"1.0\"?><!DOCTYPE Preset [<!ENTITY a \"aaaa\">]>"
            "<Preset name=\"&a;\" vendor=\"User\" version=\"1.0.0\" plugin=\"Kestrum-FuzzMarlin\">"
            "<effect_chain/></Preset>";
        write ("entities", laughs.toRawUTF8(), laughs.getNumBytesAsUTF8());
    }
    {
        // A preset whose values are not numbers: it loads, and the values fall back to their defaults.
        auto xml = good.createXml();
        xml->setAttribute ("name", "NaN values");
        xml->setAttribute ("vendor", "User");
        xml->setAttribute ("uid", "{nan}");
        for (auto* effect : xml->getChildByName ("effect_chain")->getChildIterator())
            if (auto* params = effect->getChildByName ("Parameters"))
                for (auto* p : params->getChildIterator())
                    p->setAttribute ("value", "nan");
        juce::MemoryBlock nanBlock;
        krm::Preset::encodeXml (*xml, nanBlock);
        write ("nan", nanBlock.getData(), nanBlock.getSize());
    }

    const auto before = home.getHome().findChildFiles (juce::File::findFiles, true).size();
    presets().rescanPresetFolder (userFolder());

    // Only the NaN preset is readable; it joins the user run.
    ASSERT_EQ (presets().getLibrary().size(), 22u);
    const auto& nanPreset = presets().getLibrary().at (1000000);
    EXPECT_EQ (nanPreset.name, "NaN values");
    presets().loadPreset (nanPreset);
    for (auto* node : processor->getChain().getNodes())
        for (auto* p : node->juce::AudioProcessor::getParameters())
            EXPECT_TRUE (std::isfinite (p->getValue())) << node->getTypeUid();
    EXPECT_GT (renderPeak(), 0.0f);

    EXPECT_EQ (home.getHome().findChildFiles (juce::File::findFiles, true).size(), before);
}

// What lies in the user folder is read as regular files, each once, with a size limit: a named pipe would block
// a read for ever, a link to a device would read without end, links to "." and ".." would make the walk loop,
// and a link or a second hard link to a preset would list it twice. A document nested deeper than the parser's
// stack is refused before parsing. Construction scans the folder, so all of this also holds for a new instance.
TEST_F (ProductPresetsFixture, TheUserFolderIsReadAsRegularFilesOnlyEachOnce)
{
    const auto folder = userFolder().getChildFile ("User");
    ASSERT_TRUE (folder.createDirectory());

    auto good = presets().getLibrary().at (0);
    good.name = "Mine";
    good.vendor = "User";
    good.uid = "{mine}";
    const auto mine = folder.getChildFile ("Mine.fuzzmarlin_preset");
    ASSERT_TRUE (good.saveToFile (mine));

    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    ASSERT_EQ (::mkfifo (path ("pipe.fuzzmarlin_preset").toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", path ("zero.fuzzmarlin_preset").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (".", path ("loop").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", path ("up").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (mine.getFullPathName().toRawUTF8(), path ("again.fuzzmarlin_preset").toRawUTF8()), 0);
    ASSERT_EQ (::link (mine.getFullPathName().toRawUTF8(), path ("hard.fuzzmarlin_preset").toRawUTF8()), 0);
    {
        juce::MemoryOutputStream deep;
        deep << "<Preset name=\"Deep\" vendor=\"User\" version=\"1.0.0\" plugin=\"Kestrum-FuzzMarlin\">";
        for (int i = 0; i < 100000; ++i)
            deep << "<effect_chain>";
        ASSERT_TRUE (
            folder.getChildFile ("deep.fuzzmarlin_preset").replaceWithData (deep.getData(), deep.getDataSize()));
    }

    const auto before = folder.findChildFiles (juce::File::findFiles, false).size();
    presets().rescanPresetFolder (userFolder());

    const auto countMine = [] (const krm::PresetManager& m)
    {
        int n = 0;
        for (const auto& [key, p] : m.getLibrary())
            n += p.name == "Mine" ? 1 : 0;
        return n;
    };
    EXPECT_EQ (presets().getLibrary().size(), 22u);
    EXPECT_EQ (countMine (presets()), 1);

    // The library keeps the file's bytes, not its parsed state, and reads the state back when it is needed.
    const auto& listed = presets().getLibrary().at (1000000);
    EXPECT_EQ (listed.state, nullptr);
    ASSERT_NE (listed.getState(), nullptr);
    EXPECT_TRUE (listed.getState()->isEquivalentTo (good.state.get(), true));
    presets().loadPreset (listed);
    EXPECT_EQ (presets().getCurrentPreset()->name, "Mine");
    EXPECT_GT (renderPeak(), 0.0f);

    FuzzMarlinProcessor another;
    ASSERT_NE (another.getPresetManager(), nullptr);
    EXPECT_EQ (another.getPresetManager()->getLibrary().size(), 22u);
    EXPECT_EQ (countMine (*another.getPresetManager()), 1);

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), before);
    EXPECT_TRUE (juce::File (path ("pipe.fuzzmarlin_preset")).exists());
}
