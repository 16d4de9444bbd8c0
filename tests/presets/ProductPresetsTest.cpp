#include <gtest/gtest.h>

#include "chain/EffectsChain.h"
#include "chain/EffectsChainStateHelper.h"
#include "core/AppAdapter.h"
#include "core/OutsideXml.h"
#include "core/Parameters.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/ProductPresetManager.h"
#include "support/JuceTestEnvironment.h"
#include "support/PresetLibrary.h"
#include "support/ScopedTempHome.h"

#include <cmath>
#include <functional>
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

namespace
{
/** One gesture on a control of the editor's (a knob, a switch): one undo step. */
void gesture (FuzzMarlinProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = krm::ParamUtils::findParameter (processor, id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
    processor.flushParameterEdits();
}
} // namespace

// What a load or an A/B switch keeps for its undo is data: the effects that leave the chain go, and an undo builds
// them again. However long the history, the nodes alive are the chain's.
TEST_F (ProductPresetsFixture, NoEffectThatLeftTheChainStaysAliveInTheHistory)
{
    const auto* wrathborn = byName ("Wrathborn");
    const auto* blastodon = byName ("Blastodon");
    ASSERT_NE (wrathborn, nullptr);
    ASSERT_NE (blastodon, nullptr);

    for (int i = 0; i < 6; ++i)
    {
        gesture (*processor, "gain", 0.3f + 0.1f * (float) i);
        presets().switchABStates();
        presets().loadPreset (i % 2 == 0 ? *wrathborn : *blastodon);
    }
    ASSERT_GE (processor->undoManager.getUndoDescriptions().size(), 12);

    // An undo and a redo of a load keep nothing alive either.
    processor->undoManager.undo();
    processor->undoManager.redo();

    const auto live = pdb::EffectBase::getNumLiveNodes();
    processor->undoManager.clearUndoHistory();
    EXPECT_EQ (pdb::EffectBase::getNumLiveNodes(), live) << "nodes that only the history held";
}

// Undo and redo across gestures, loads and A/B switches give back exactly the state before and after each step: every
// parameter of every effect, the chain with its positions, the A/B slot, the current preset and (for a load or a
// switch) its modified flag. A gesture made before a load is taken back on the effect the undo of the load built again.
TEST_F (ProductPresetsFixture, UndoAndRedoAcrossLoadsAndSwitchesGiveBackEachStateExactly)
{
    processor->prepareToPlay (48000.0, 512);

    struct State
    {
        juce::String chain;
        const krm::Preset* preset = nullptr;
        bool dirty = false, slotB = false;
    };
    const auto current = [this]
    {
        return State{processor->getChain().getStateHelper().saveChainState (false)->toString(),
                     presets().getCurrentPreset(), presets().isPresetDirty(), presets().getActiveSlot()};
    };

    const auto load = [this] (const char* name)
    {
        return [this, name]
        {
            const auto* preset = byName (name);
            ASSERT_NE (preset, nullptr) << name;
            presets().loadPreset (*preset);
        };
    };
    const auto edit = [this] (const char* id, float value)
    { return [this, id, value] { gesture (*processor, id, value); }; };
    const auto switchSlots = [this] { presets().switchABStates(); };

    const struct
    {
        const char* what;
        std::function<void()> make;
        bool setsFlag; // a load or a switch: its undo gives the flag back
    } steps[] = {
        {"gain", edit ("gain", 0.31f), false},
        {"switch to B", switchSlots, true},
        {"sustain in B", edit ("sustain", 0.77f), false},
        {"load Wrathborn", load ("Wrathborn"), true},
        {"voice", edit ("voice", 0.64f), false},
        {"switch to A", switchSlots, true},
        {"bright in A", edit ("bright_on", 1.0f), false},
        {"load Blastodon", load ("Blastodon"), true},
        {"switch to B again", switchSlots, true},
        {"gain in B", edit ("gain", 0.12f), false},
    };

    std::vector<State> states{current()};
    for (const auto& step : steps)
    {
        step.make();
        states.push_back (current());
        const auto& before = states[states.size() - 2];
        ASSERT_TRUE (states.back().chain != before.chain || states.back().slotB != before.slotB)
            << step.what << " changed nothing";
    }

    const auto expectState = [&] (size_t index, const char* when, const char* what, bool flag)
    {
        const auto now = current();
        const auto& expected = states[index];
        EXPECT_EQ (now.chain, expected.chain) << when << " " << what;
        EXPECT_EQ (now.preset, expected.preset) << when << " " << what;
        EXPECT_EQ (now.slotB, expected.slotB) << when << " " << what;
        if (flag)
            EXPECT_EQ (now.dirty, expected.dirty) << when << " " << what;
    };

    for (auto i = std::size (steps); i-- > 0;)
    {
        ASSERT_TRUE (processor->undoOrRedo (false));
        expectState (i, "undo of", steps[i].what, steps[i].setsFlag);
    }
    EXPECT_FALSE (processor->undoManager.canUndo());

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        ASSERT_TRUE (processor->undoOrRedo (true));
        expectState (i + 1, "redo of", steps[i].what, steps[i].setsFlag);
    }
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
    ASSERT_TRUE (fmtest::waitForLibrary (*another.getPresetManager()));
    EXPECT_EQ (another.getPresetManager()->getLibrary().size(), 22u);
    EXPECT_EQ (countMine (*another.getPresetManager()), 1);

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), before);
    EXPECT_TRUE (juce::File (path ("pipe.fuzzmarlin_preset")).exists());
}

namespace
{
/** The file a user preset is saved to, with another name, vendor, category and uid than "Default". */
krm::Preset userPreset (const krm::Preset& model, const juce::String& name, const juce::String& category = {})
{
    krm::Preset p (model);
    p.name = name;
    p.vendor = "User";
    p.category = category;
    p.uid = "{" + name + "}";
    return p;
}

int countNamed (const krm::PresetManager& m, const juce::String& name)
{
    int n = 0;
    for (const auto& [key, p] : m.getLibrary())
        n += p.name == name ? 1 : 0;
    return n;
}
} // namespace

// A field as long as the file allows cost every copy, sort and digest its length: 100 presets of 17 KB with a
// 16 MiB name each took gigabytes and a minute at every construction. A head longer than anything we write is
// refused after inflating only the head; a field over its limit within the head is cut and the preset listed.
TEST_F (ProductPresetsFixture, PresetsWithOversizedFieldsAreRefusedOrCutAndCostWhatIsKept)
{
    const auto folder = userFolder().getChildFile ("User/Oversized");
    ASSERT_TRUE (folder.createDirectory());
    const auto model = userPreset (presets().getLibrary().at (0), "model");

    const auto write = [&] (const juce::String& fileName, const juce::XmlElement& xml)
    {
        juce::MemoryBlock bytes;
        krm::Preset::encodeXml (xml, bytes);
        return folder.getChildFile (fileName + ".fuzzmarlin_preset").replaceWithData (bytes.getData(), bytes.getSize());
    };

    // 100 files that each inflate to the 16 MiB cap, nearly all of it one name: one file, copied.
    {
        auto xml = model.createXml();
        xml->removeAttribute ("preset_file");
        xml->setAttribute ("name",
                           juce::String::repeatedString ("a", (int) krm::PresetFileHeader::maxTextLength - 64 * 1024));
        ASSERT_TRUE (write ("huge 0", *xml));
        for (int i = 1; i < 100; ++i)
            ASSERT_TRUE (folder.getChildFile ("huge 0.fuzzmarlin_preset")
                             .copyFileTo (folder.getChildFile ("huge " + juce::String (i) + ".fuzzmarlin_preset")));
    }

    // Fields over their limits inside an ordinary head.
    const auto over = juce::String::repeatedString ("b", krm::PresetFieldLimits::maxTextLength + 50);
    for (const auto* attribute : {"name", "vendor", "category", "uid"})
    {
        auto xml = userPreset (model, juce::String ("long ") + attribute).createXml();
        xml->removeAttribute ("preset_file");
        xml->setAttribute (attribute, juce::String (attribute) == "uid" ? over : over + attribute);
        ASSERT_TRUE (write (juce::String ("long ") + attribute, *xml));
    }
    {
        auto xml = userPreset (model, "long extra_info").createXml();
        xml->removeAttribute ("preset_file");
        xml->getChildByName ("extra_info")->setAttribute ("notes", juce::String::repeatedString ("c", 1 << 20));
        ASSERT_TRUE (write ("long extra_info", *xml));
    }

    presets().rescanPresetFolder (userFolder());

    // The five readable ones are listed, each field within its limit; none of the hundred is.
    EXPECT_EQ (presets().getLibrary().size(), 21u + 5u);
    for (const auto& [key, p] : presets().getLibrary())
    {
        for (const auto* field : {&p.name, &p.vendor, &p.category, &p.uid})
            EXPECT_LE (field->length(), krm::PresetFieldLimits::maxTextLength) << key;
        EXPECT_TRUE (krm::isXmlWithinSize (p.extraInfo, krm::PresetFieldLimits::maxExtraInfoSize)) << key;
        EXPECT_FALSE (p.name.startsWith ("aaaa")) << key;
    }
    EXPECT_EQ (countNamed (presets(), over.substring (0, krm::PresetFieldLimits::maxTextLength)), 1);

    // Every one of them loads.
    for (const auto& [key, p] : presets().getLibrary())
        if (key >= pdb::PresetManager::userVendorBase)
        {
            presets().loadPreset (p);
            EXPECT_EQ (presets().getCurrentPreset(), &p) << p.name;
        }
}

// A preset pack linked into the user folder is listed, and so is a preset file linked there; a folder or file
// reached several ways is listed once (under its path without a link when it has one), and links that lead back
// into the folder, above it or round in a circle are harmless.
TEST_F (ProductPresetsFixture, LinkedPresetFilesAndFoldersAreListedOnceEach)
{
    const auto model = presets().getLibrary().at (0);
    const auto user = userFolder().getChildFile ("User");
    const auto pack = home.getHome().getChildFile ("Shared/Pack");
    ASSERT_TRUE (userPreset (model, "Pack One", "Pack").saveToFile (pack.getChildFile ("One.fuzzmarlin_preset")));
    ASSERT_TRUE (userPreset (model, "Pack Two", "Pack").saveToFile (pack.getChildFile ("Deep/Two.fuzzmarlin_preset")));
    const auto solo = home.getHome().getChildFile ("Shared/Solo.fuzzmarlin_preset");
    ASSERT_TRUE (userPreset (model, "Solo").saveToFile (solo));
    ASSERT_TRUE (userPreset (model, "Mine", "Real").saveToFile (user.getChildFile ("Real/Mine.fuzzmarlin_preset")));

    const auto link = [&] (const juce::String& target, const juce::String& name)
    { return ::symlink (target.toRawUTF8(), user.getChildFile (name).getFullPathName().toRawUTF8()) == 0; };

    ASSERT_TRUE (link (pack.getFullPathName(), "Pack"));
    ASSERT_TRUE (link (pack.getFullPathName(), "Pack again"));
    ASSERT_TRUE (link (solo.getFullPathName(), "Solo.fuzzmarlin_preset"));
    ASSERT_TRUE (link (user.getChildFile ("Real").getFullPathName(), "A link to Real"));
    ASSERT_TRUE (link ("..", "Up"));
    ASSERT_TRUE (link (home.getHome().getFullPathName(), "Home"));
    ASSERT_TRUE (link ("/", "Root"));
    ASSERT_TRUE (link ("Circle B", "Circle A"));
    ASSERT_TRUE (link ("Circle A", "Circle B"));
    ASSERT_TRUE (link ("Missing", "Dangling.fuzzmarlin_preset"));

    const auto check = [&] (const krm::PresetManager& m)
    {
        EXPECT_EQ (m.getLibrary().size(), 21u + 4u);
        for (const auto* name : {"Pack One", "Pack Two", "Solo", "Mine"})
            EXPECT_EQ (countNamed (m, name), 1) << name;

        for (const auto& [key, p] : m.getLibrary())
        {
            if (p.name == "Mine")
            {
                EXPECT_EQ (p.file, user.getChildFile ("Real/Mine.fuzzmarlin_preset"));
            }
        }
    };

    presets().rescanPresetFolder (userFolder());
    check (presets());

    // What is listed through a link loads.
    for (const auto& [key, p] : presets().getLibrary())
        if (p.name == "Pack Two")
        {
            presets().loadPreset (p);
            EXPECT_EQ (presets().getCurrentPreset(), &p);
        }

    FuzzMarlinProcessor another;
    ASSERT_NE (another.getPresetManager(), nullptr);
    ASSERT_TRUE (fmtest::waitForLibrary (*another.getPresetManager()));
    check (*another.getPresetManager());
}

// A save writes its file under a temporary name of its own and renames it over the target; an interrupted save leaves
// that file behind, which the start removes once it is stale (a younger one may be another instance's save under
// way). A file a player made is never taken for one, whatever its name and content: copies of a preset named as
// people name them, with its uid, 30 minutes old and edited by hand or not, are listed and kept.
TEST_F (ProductPresetsFixture, APlayersCopiesSurviveTheStartWhileLeftoversOfInterruptedSavesGo)
{
    const auto model = presets().getLibrary().at (0);
    const auto rhythm = userFolder().getChildFile ("User/Rhythm");
    const auto file = [&] (const juce::String& name) { return rhythm.getChildFile (name + ".fuzzmarlin_preset"); };

    ASSERT_TRUE (userPreset (model, "Keep One", "Rhythm").saveToFile (file ("Keep One")));

    const auto halfHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (30);
    const auto copyOf = [&] (const juce::String& name, const juce::String& copyName, bool edited)
    {
        auto copy = userPreset (model, name, "Rhythm");
        if (edited)
            copy.state->getChildElement (0)->setAttribute ("x_pos", 0.25);
        const auto to = file (copyName);
        return copy.saveToFile (to) && to.setLastModificationTime (halfHourAgo) ? to : juce::File();
    };

    const auto leftoverOf = [&] (const juce::String& name, juce::RelativeTime age)
    { return fmtest::writeSaveLeftover (userPreset (model, name, "Rhythm"), file (name), age); };

    struct Case
    {
        const char* what;
        juce::File file;
        bool listedAndKept;
    };

    const Case cases[] = {
        {"a copy named _temp2", copyOf ("Keep One", "Keep One_temp2", false), true},
        {"a copy named _tempfade, edited by hand", copyOf ("Keep One", "Keep One_tempfade", true), true},
        {"a copy named as the temporary files of older versions", copyOf ("Keep One", "Keep One_temp1a2b3c4d", false),
         true},
        {"a stale leftover", leftoverOf ("Keep One", juce::RelativeTime::minutes (30)), false},
        {"a stale leftover of a first save", leftoverOf ("Riff", juce::RelativeTime::hours (2)), false},
    };
    const auto fresh = leftoverOf ("Riff", juce::RelativeTime::seconds (0)); // a save may be under way

    for (const auto& c : cases)
        ASSERT_TRUE (c.file.existsAsFile()) << c.what;
    ASSERT_TRUE (fresh.existsAsFile());

    processor.reset();
    FuzzMarlinProcessor started;
    auto& library = *started.getPresetManager();
    ASSERT_TRUE (fmtest::waitForLibrary (library));

    const auto listed = [&] (const juce::File& f)
    {
        return std::any_of (library.getLibrary().begin(), library.getLibrary().end(),
                            [&] (const auto& entry) { return entry.second.file == f; });
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (listed (c.file), c.listedAndKept) << c.what;
        EXPECT_EQ (c.file.existsAsFile(), c.listedAndKept) << c.what;
    }
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_FALSE (listed (fresh));
    EXPECT_TRUE (listed (file ("Keep One")));
    EXPECT_EQ (countNamed (library, "Keep One"), 4);
    EXPECT_EQ (countNamed (library, "Riff"), 0);
}

// A file name counts bytes, not characters: a name typed in any alphabet, as long as the save window takes it, saves
// to a file whose name (and whose save's longer temporary name) fits the file system's 255 bytes, cut on a character
// boundary; a control character from a shared file becomes a space in the file name. The preset keeps its name and
// category exactly as typed.
TEST_F (ProductPresetsFixture, EveryNameSavesToAFileNameThatFitsAndLoadsBackExactly)
{
    const auto times = [] (const char* text, int n)
    {
        juce::String s;
        for (int i = 0; i < n; ++i)
            s << juce::String (juce::CharPointer_UTF8 (text));
        return s;
    };

    struct Case
    {
        const char* what;
        juce::String name, category;
        juce::String fileName; // where the fitted name is known in full; empty: only its length is checked
    };

    const Case cases[] = {
        {"120 Cyrillic letters", times ("Ж", 120), {}, {}},
        {"256 Cyrillic letters", times ("Д", 256), {}, {}},
        {"80 CJK characters", times ("音", 80), {}, {}},
        {"64 emoji", times ("🎸", 64), {}, {}},
        {"an odd byte before two-byte letters", "a" + times ("Ж", 200), {}, "a" + times ("Ж", 109)},
        {"256 ASCII letters", times ("a", 256), {}, times ("a", 128)},
        {"a CJK category of 256 characters", "Lead", times ("音", 256), "Lead"},
        {"control characters", "Line\nTwo\x01", "Tab\tBed", "Line Two"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto saved = presets().savePreset (c.name, c.category);
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
        ASSERT_NE (presets().getCurrentPreset(), nullptr);
        const auto file = presets().getCurrentPreset()->file;
        EXPECT_EQ (presets().getCurrentPreset()->name, c.name);
        ASSERT_TRUE (file.existsAsFile());

        const auto relative = file.getRelativePathFrom (userFolder().getChildFile ("User"));
        for (const auto& part : juce::StringArray::fromTokens (relative, "/", {}))
        {
            EXPECT_LE ((int) part.getNumBytesAsUTF8(), krm::maxFileNameBytes);
            EXPECT_FALSE (part.containsAnyOf ("\n\t\x01")) << part;
        }
        EXPECT_LE ((int) file.getFileName().getNumBytesAsUTF8(), krm::maxFileNameBytes - krm::saveTempExtraBytes);
        if (c.fileName.isNotEmpty())
        {
            EXPECT_EQ (file.getFileNameWithoutExtension(), c.fileName);
        }
        if (c.category == "Tab\tBed")
        {
            EXPECT_EQ (file.getParentDirectory().getFileName(), "Tab Bed");
        }

        // A name cut in its file keeps its whole start: a character is cut whole or not at all.
        EXPECT_TRUE (c.name.startsWith (file.getFileNameWithoutExtension()) || c.fileName.isNotEmpty());

        const auto loaded = krm::Preset::loadFromFile (file);
        EXPECT_EQ (loaded.name, c.name);
        EXPECT_EQ (loaded.category, c.category);
    }

    // What a rescan lists is what was saved, name for name.
    presets().rescanPresetFolder (userFolder());
    for (const auto& c : cases)
        EXPECT_EQ (countNamed (presets(), c.name), 1) << c.what;
}

// Like a save, moving the user presets to another vendor overwrites nothing: another preset's file in the way
// stops the whole move, with every file and the library as they were.
TEST_F (ProductPresetsFixture, RenamingTheUserVendorRefusesToOverwriteAFile)
{
    ASSERT_TRUE (presets().savePreset ("Lead", "Crunchy"));
    ASSERT_TRUE (presets().savePreset ("Pad", ""));
    const auto lead = userFolder().getChildFile ("User/Crunchy/Lead.fuzzmarlin_preset");
    const auto inTheWay = userFolder().getChildFile ("Alice/Pad.fuzzmarlin_preset");
    ASSERT_TRUE (userPreset (presets().getLibrary().at (0), "Alice's own Pad").saveToFile (inTheWay));

    juce::MemoryBlock leadBefore, inTheWayBefore;
    ASSERT_TRUE (lead.loadFileAsData (leadBefore));
    ASSERT_TRUE (inTheWay.loadFileAsData (inTheWayBefore));
    const auto sizeBefore = presets().getLibrary().size();

    EXPECT_FALSE (presets().setUserVendor ("Alice"));
    EXPECT_EQ (presets().getUserVendor(), "User");
    juce::MemoryBlock leadAfter, inTheWayAfter;
    ASSERT_TRUE (lead.loadFileAsData (leadAfter));
    ASSERT_TRUE (inTheWay.loadFileAsData (inTheWayAfter));
    EXPECT_EQ (leadAfter, leadBefore);
    EXPECT_EQ (inTheWayAfter, inTheWayBefore);
    EXPECT_FALSE (userFolder().getChildFile ("Alice/Crunchy").exists());
    EXPECT_EQ (presets().getLibrary().size(), sizeBefore);

    // With the way clear, the move goes ahead.
    ASSERT_TRUE (inTheWay.deleteFile());
    EXPECT_TRUE (presets().setUserVendor ("Alice"));
    EXPECT_EQ (presets().getUserVendor(), "Alice");
    EXPECT_FALSE (lead.exists());
    EXPECT_TRUE (userFolder().getChildFile ("Alice/Crunchy/Lead.fuzzmarlin_preset").existsAsFile());
    EXPECT_TRUE (userFolder().getChildFile ("Alice/Pad.fuzzmarlin_preset").existsAsFile());
}

// User presets sort by category, then by name: ascending within a category, descending without one.
TEST_F (ProductPresetsFixture, UserPresetsWithoutACategoryListInDescendingNameOrder)
{
    const auto model = presets().getLibrary().at (0);
    for (const auto& [name, category] :
         {std::pair{"A", ""}, std::pair{"C", ""}, std::pair{"B", ""}, std::pair{"B", "Cat"}, std::pair{"A", "Cat"}})
        ASSERT_TRUE (userPreset (model, name, category)
                         .saveToFile (userFolder().getChildFile (juce::String ("User/") + category + "/" + name +
                                                                 ".fuzzmarlin_preset")));

    presets().rescanPresetFolder (userFolder());

    juce::StringArray order;
    for (const auto& [key, p] : presets().getLibrary())
        if (key >= pdb::PresetManager::userVendorBase)
            order.add (p.category + "/" + p.name);
    EXPECT_EQ (order, juce::StringArray ("/C", "/B", "/A", "Cat/A", "Cat/B"));
}

// The modified mark ("*" after the name) follows the flag: an A/B switch clears it, undoing the switch brings it
// back, redoing clears it again; each change is told to the listeners that draw the mark.
TEST_F (ProductPresetsFixture, ABSwitchClearsTheModifiedFlagAndItsUndoRestoresIt)
{
    struct DirtyListener : krm::PresetManager::Listener
    {
        void presetDirtyChanged() override { ++heard; }
        int heard = 0;
    } listener;
    presets().addListener (&listener);

    auto* param = processor->getChain().getNodes()[0]->getParameters().getParameter ("on_off");
    ASSERT_NE (param, nullptr);
    param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return presets().isPresetDirty(); }, 20000));

    const auto heardBefore = listener.heard;
    presets().switchABStates();
    EXPECT_FALSE (presets().isPresetDirty());
    processor->undoManager.undo();
    EXPECT_TRUE (presets().isPresetDirty());
    processor->undoManager.redo();
    EXPECT_FALSE (presets().isPresetDirty());
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return listener.heard >= heardBefore + 3; }, 20000));

    presets().removeListener (&listener);
}

// A build whose preset resources are all unusable still starts: the built-in "Default", two fixed nodes.
TEST (ProductFactoryPresets, WithoutAUsableFactoryPresetTheBuiltInDefaultStandsIn)
{
    std::vector<krm::Preset> offered;
    offered.emplace_back(); // no state
    juce::XmlElement notAChain ("Parameters");
    offered.emplace_back ("Other", "X", &notAChain);

    for (auto& given : {std::vector<krm::Preset>{}, offered})
    {
        std::vector<krm::Preset> out;
        pdb::PresetManager::addFactoryPresets (given, out);
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].name, "Default");
        EXPECT_EQ (out[0].vendor, "Kestrum");
        EXPECT_EQ (out[0].uid, "{4F6ECC03-E71E-5F7C-811D-8A1DADDD61A0}");
        ASSERT_NE (out[0].getState(), nullptr);
        EXPECT_TRUE (out[0].getState()->hasTagName ("effect_chain"));
        EXPECT_EQ (out[0].getState()->getNumChildElements(), 3); // input, output, controls
    }

    // One usable preset among them is enough: no stand-in then.
    std::vector<krm::Preset> withOne = offered;
    juce::XmlElement chain ("effect_chain");
    withOne.emplace_back ("Mine", "X", &chain);
    std::vector<krm::Preset> out;
    pdb::PresetManager::addFactoryPresets (withOne, out);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].name, "Mine");
    EXPECT_EQ (out[0].vendor, "Kestrum");
}
