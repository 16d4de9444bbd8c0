#include <gtest/gtest.h>

#include "presets/Preset.h"
#include "presets/PresetFolder.h"

#include <ostream>

namespace
{
juce::XmlElement makeChainState()
{
    juce::XmlElement chain ("effect_chain");
    chain.setAttribute ("state_version", "1.0.0");
    chain.setAttribute ("plugin", "Kestrum-FuzzMarlin");
    auto* node = chain.createNewChildElement ("Effect");
    node->setAttribute ("gain", 0.5);
    return chain;
}

krm::Preset makePreset()
{
    const auto state = makeChainState();
    return krm::Preset ("Crunch", "User", &state, "Drive");
}

struct TempFolder
{
    juce::File dir =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fm-presets", "", false);
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

juce::MemoryBlock containerFor (const juce::String& text, uint16_t version, uint32_t declaredLength)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("KRPB", 4);
    out.writeShort ((short) version);
    out.writeInt ((int) declaredLength);
    {
        juce::GZIPCompressorOutputStream z (out, 5);
        z.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    out.flush();
    return block;
}
} // namespace

TEST (PresetFile, ContainerHeadAndRoundTrip)
{
    const auto preset = makePreset();
    auto xml = preset.createXml();
    ASSERT_NE (xml, nullptr);

    juce::MemoryBlock block;
    block.append ("xy", 2); // encodeXml appends after what the block holds
    krm::Preset::encodeXml (*xml, block);

    const auto* b = static_cast<const uint8_t*> (block.getData()) + 2;
    EXPECT_EQ (std::memcmp (b, "KRPB", 4), 0);
    EXPECT_EQ (b[4] | (b[5] << 8), 1);
    const auto text = xml->toString();
    const uint32_t len = (uint32_t) b[6] | ((uint32_t) b[7] << 8) | ((uint32_t) b[8] << 16) | ((uint32_t) b[9] << 24);
    EXPECT_EQ (len, (uint32_t) text.getNumBytesAsUTF8());
    EXPECT_EQ (b[10], 0x78); // zlib stream head (RFC 1950)
    EXPECT_TRUE (text.contains ("\r\n"));

    const juce::MemoryBlock fileBytes (b, block.getSize() - 2);
    EXPECT_EQ (krm::decodePresetBytes (fileBytes), text);

    const krm::Preset back (fileBytes.getData(), fileBytes.getSize());
    EXPECT_TRUE (back.hasState());
    EXPECT_EQ (back.uid, preset.uid);
    EXPECT_TRUE (back.isEquivalentTo (preset));
}

TEST (PresetFile, PlainXmlAndOtherFormatVersionsLoad)
{
    const auto text = makePreset().createXml()->toString();

    const juce::MemoryBlock plain (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (krm::Preset (plain.getData(), plain.getSize()).hasState());

    const auto v7 = containerFor (text, 7, (uint32_t) text.getNumBytesAsUTF8());
    EXPECT_TRUE (krm::Preset (v7.getData(), v7.getSize()).hasState());
}

TEST (PresetFile, DamagedAndHostileBlocksDecodeToNothing)
{
    const auto text = makePreset().createXml()->toString();
    const auto good = containerFor (text, 1, (uint32_t) text.getNumBytesAsUTF8());

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock shortHead ("KRPB\x01", 5);
    auto overclaim = containerFor (text, 1, (uint32_t) text.getNumBytesAsUTF8() + 100);
    auto huge = containerFor (text, 1, 0xFFFFFFF0u);
    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const Case cases[] = {{"truncated stream", truncated},
                          {"head shorter than 10 bytes", shortHead},
                          {"stream shorter than declared", overclaim},
                          {"declared length over the cap", huge},
                          {"wrong magic (read as text: binary garbage)", wrongMagic}};

    for (const auto& c : cases)
        EXPECT_FALSE (krm::Preset (c.block.getData(), c.block.getSize()).hasState()) << c.what;
}

TEST (PresetFile, CompressionBombCostsNoMoreThanItsDeclaredLength)
{
    // 64 MB of spaces behind a head that claims 100 bytes: only 100 bytes are inflated.
    juce::String body = juce::String::repeatedString (" ", 1 << 20);
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("KRPB", 4);
        out.writeShort (1);
        out.writeInt (100);
        juce::GZIPCompressorOutputStream z (out, 9);
        z.write ("<Preset name=\"bomb\">", 20);
        for (int i = 0; i < 64; ++i)
            z.write (body.toRawUTF8(), body.getNumBytesAsUTF8());
    }
    const auto text = krm::decodePresetBytes (block);
    EXPECT_EQ (text.length(), 100);
    EXPECT_FALSE (krm::Preset (block.getData(), block.getSize()).hasState());
}

TEST (PresetFile, DocumentsWithADoctypeAreRefused)
{
    const juce::String laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Preset [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
                                "<Preset name=\"&b;\" vendor=\"x\" version=\"1.0.0\" plugin=\"Kestrum-FuzzMarlin\">"
                                "<effect_chain/></Preset>";
    EXPECT_EQ (krm::parsePresetXml (laughs), nullptr);
    const juce::MemoryBlock block (laughs.toRawUTF8(), laughs.getNumBytesAsUTF8());
    EXPECT_FALSE (krm::Preset (block.getData(), block.getSize()).hasState());
}

TEST (PresetRecord, ElementRulesPluginCheckAndDerivedUid)
{
    auto xml = makePreset().createXml();
    xml->removeAttribute ("uid");
    xml->setAttribute ("plugin", "Another-Product");

    const krm::Preset checked (xml.get());
    EXPECT_FALSE (checked.hasState());

    krm::Preset unchecked;
    unchecked.loadFromXml (xml.get(), false);
    ASSERT_TRUE (unchecked.hasState());
    EXPECT_EQ (unchecked.state->getStringAttribute ("plugin"), "Kestrum-FuzzMarlin");
    EXPECT_EQ (unchecked.uid, krm::makePresetUid ("Crunch", "User", "Drive", {}));
    EXPECT_EQ (unchecked.uid.length(), 38);
    EXPECT_TRUE (unchecked.uid.startsWith ("{") && unchecked.uid.endsWith ("}"));
    EXPECT_EQ (unchecked.uid, unchecked.uid.toLowerCase());

    // The uid is MD5 of the concatenated fields plus the fixed suffix, worked out once by another tool: a saved
    // session finds its preset by it, so it must never change.
    EXPECT_EQ (unchecked.uid, "{1f219950-df11-3cc0-a115-1dfc1197c188}");
    EXPECT_EQ (
        krm::makePresetUid ("Crunch", "User", "Drive", juce::File ("/presets/User/Drive/Crunch.fuzzmarlin_preset")),
        "{f40a82d9-6356-30c0-71b2-9931ecc6968d}");
    EXPECT_EQ (krm::makePresetUid (juce::CharPointer_UTF8 ("\xc3\x9c"
                                                           "n\xc3\xaf"
                                                           "code \xe2\x98\x83"),
                                   "User", "Drive", {}),
               "{d053f77a-8b6e-883b-7fce-d57b715c55e2}");

    for (const char* required : {"name", "vendor", "version"})
    {
        auto e = makePreset().createXml();
        e->removeAttribute (required);
        EXPECT_FALSE (krm::Preset (e.get()).hasState()) << required;
    }
}

TEST (PresetRecord, ExtraInfoAsOnlyChildBecomesTheStateAndCopiesDropExtraInfo)
{
    juce::XmlElement e ("Preset");
    e.setAttribute ("name", "n");
    e.setAttribute ("vendor", "v");
    e.setAttribute ("version", "1.0.0");
    e.setAttribute ("plugin", "Kestrum-FuzzMarlin");
    e.createNewChildElement ("extra_info")->setAttribute ("k", 1);

    const krm::Preset p (&e);
    ASSERT_TRUE (p.hasState());
    EXPECT_TRUE (p.state->hasTagName ("extra_info"));
    EXPECT_EQ (p.extraInfo.getIntAttribute ("k"), 1);

    const krm::Preset copy (p);
    EXPECT_EQ (copy.uid, p.uid);
    EXPECT_FALSE (copy.extraInfo.hasAttribute ("k"));
}

TEST (PresetRecord, EquivalenceIgnoresUidAndFile)
{
    auto a = makePreset();
    auto b = makePreset();
    b.uid = "{other}";
    b.file = juce::File ("/tmp/elsewhere.fuzzmarlin_preset");
    EXPECT_TRUE (a.isEquivalentTo (b));

    b.category = "Fuzz";
    EXPECT_FALSE (a.isEquivalentTo (b));

    const krm::Preset empty;
    EXPECT_FALSE (empty.isEquivalentTo (empty));
    EXPECT_FALSE (a.isEquivalentTo (empty));
}

TEST (PresetRecord, SaveWritesNoPresetFileAttributeAndLoadTakesTheRealFile)
{
    TempFolder tmp;
    const auto target = tmp.dir.getChildFile ("Drive/Crunch.fuzzmarlin_preset");

    auto preset = makePreset();
    ASSERT_TRUE (preset.saveToFile (target));
    EXPECT_EQ (preset.file, target);
    EXPECT_TRUE (preset.createXml()->hasAttribute ("preset_file"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_FALSE (krm::decodePresetBytes (bytes).contains ("preset_file"));

    // A file whose text names another file still belongs where it was read.
    auto xml = preset.createXml();
    const auto decoy = tmp.dir.getChildFile ("decoy.fuzzmarlin_preset");
    decoy.replaceWithText ("x");
    xml->setAttribute ("preset_file", decoy.getFullPathName());
    const auto plainFile = tmp.dir.getChildFile ("plain.fuzzmarlin_preset");
    plainFile.replaceWithText (xml->toString());
    const auto loaded = krm::Preset::loadFromFile (plainFile);
    EXPECT_TRUE (loaded.hasState());
    EXPECT_EQ (loaded.file, plainFile);

    const auto missing = krm::Preset::loadFromFile (tmp.dir.getChildFile ("none.fuzzmarlin_preset"));
    EXPECT_FALSE (missing.hasState());
}

TEST (PresetRecord, SavingWithoutStateLeavesTheTargetUntouched)
{
    TempFolder tmp;
    const auto target = tmp.dir.getChildFile ("keep.fuzzmarlin_preset");
    target.replaceWithText ("original");

    krm::Preset empty;
    EXPECT_FALSE (empty.saveToFile (target));
    EXPECT_EQ (empty.file, target);
    EXPECT_EQ (target.loadFileAsString(), "original");
}

// A save writes the whole file under a temporary name and renames it over the target: nothing is left beside it, a
// save that fails leaves neither its temporary file nor a changed target, and the temporary name is one no listing
// takes (the leftover of an interrupted save is handed over for the clean-up instead), unlike any name a player gives
// a copy.
TEST (PresetRecord, ASaveWritesUnderATemporaryNameThatNoListingTakes)
{
    TempFolder tmp;
    const auto target = tmp.dir.getChildFile ("Lead.fuzzmarlin_preset");
    auto preset = makePreset();
    ASSERT_TRUE (preset.saveToFile (target));
    ASSERT_TRUE (preset.saveToFile (target));
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_TRUE (krm::Preset::loadFromFile (target).hasState());

    // The rename cannot replace a folder: the save fails and leaves nothing of its own.
    const auto blocked = tmp.dir.getChildFile ("Blocked.fuzzmarlin_preset");
    ASSERT_TRUE (blocked.getChildFile ("keep").create());
    EXPECT_FALSE (preset.saveToFile (blocked));
    EXPECT_TRUE (blocked.getChildFile ("keep").existsAsFile());
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    ASSERT_TRUE (blocked.deleteRecursively());

    const auto temp = krm::makeSaveTempFile (target);
    EXPECT_EQ (temp.getParentDirectory(), tmp.dir);
    EXPECT_TRUE (krm::isSaveTempName (temp.getFileName())) << temp.getFileName();
    for (const auto* name :
         {"Lead_temp2.fuzzmarlin_preset", "Lead_tempfade.fuzzmarlin_preset", "Lead_temp1a2b3c4d.fuzzmarlin_preset",
          ".Lead.fuzzmarlin_preset", "Lead.saving", ".Lead.fuzzmarlin_preset.1a2b3c4.saving",
          ".Lead.fuzzmarlin_preset.1a2b3c4g.saving", "..1a2b3c4d.saving"})
        EXPECT_FALSE (krm::isSaveTempName (name)) << name;

    ASSERT_TRUE (target.copyFileTo (temp));
    for (const auto* extension : {"", ".fuzzmarlin_preset", ".saving"})
    {
        std::vector<juce::File> saveTemps;
        EXPECT_EQ (krm::listPresetFiles (tmp.dir, extension, &saveTemps),
                   juce::String (extension) == ".saving" ? std::vector<juce::File>{} : std::vector<juce::File>{target})
            << extension;
        EXPECT_EQ (saveTemps, std::vector<juce::File>{temp}) << extension;
    }
}

namespace
{
struct VersionCase
{
    const char* text;
    int major, minor, patch;
    friend void PrintTo (const VersionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class PresetVersionText : public ::testing::TestWithParam<VersionCase>
{
};
} // namespace

TEST_P (PresetVersionText, KeepsDigitsAndDotsThenReadsThreeParts)
{
    const auto& c = GetParam();
    const auto v = krm::parsePresetVersion (c.text);
    EXPECT_EQ (v.major, c.major);
    EXPECT_EQ (v.minor, c.minor);
    EXPECT_EQ (v.patch, c.patch);
}

INSTANTIATE_TEST_SUITE_P (Texts, PresetVersionText,
                          ::testing::Values (VersionCase{"1.0.0", 1, 0, 0}, VersionCase{"1.2", 1, 2, 0},
                                             VersionCase{"ver 2.5 beta 1", 2, 51, 0}, VersionCase{"", 0, 0, 0},
                                             VersionCase{"10.20.30.40", 10, 20, 30}, VersionCase{"..5", 0, 0, 5}));

namespace
{
juce::String longText (int length)
{
    return juce::String::repeatedString ("x", length);
}
} // namespace

// A field as long as a file allows made every copy, sort and digest of the preset cost its length: 100 files of
// 17 KB with a 16 MiB name each took gigabytes and a minute at every start. A field longer than the limit is cut
// (a file saved with a long name stays usable), an "extra_info" over its limit is dropped.
TEST (PresetRecord, FieldsAreCutToTheirLimitsWhenRead)
{
    constexpr int cap = krm::PresetFieldLimits::maxTextLength;

    struct Case
    {
        const char* attribute;
        juce::String krm::Preset::*field;
    };

    for (const auto& c : {Case{"name", &krm::Preset::name}, Case{"vendor", &krm::Preset::vendor},
                          Case{"category", &krm::Preset::category}, Case{"uid", &krm::Preset::uid}})
    {
        auto xml = makePreset().createXml();
        xml->setAttribute (c.attribute, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) + longText (cap + 100));
        const krm::Preset read (xml.get());
        ASSERT_TRUE (read.hasState()) << c.attribute;
        EXPECT_EQ ((read.*c.field).length(), cap) << c.attribute;
        EXPECT_TRUE ((read.*c.field).startsWith (juce::CharPointer_UTF8 ("\xc3\xa9xxx"))) << c.attribute;
    }

    // A derived uid comes from the cut fields; a version text is cut before it is read.
    auto xml = makePreset().createXml();
    xml->removeAttribute ("uid");
    xml->setAttribute ("name", longText (cap + 1));
    xml->setAttribute ("version", "2.3" + longText (cap) + ".4");
    const krm::Preset derived (xml.get());
    EXPECT_EQ (derived.uid, krm::makePresetUid (longText (cap), "User", "Drive", {}));
    EXPECT_EQ (derived.version, (krm::PresetVersion{2, 3, 0}));

    // The constructor that a save uses keeps to the same limits.
    const auto state = makeChainState();
    const krm::Preset made (longText (cap + 5), longText (cap + 5), &state, longText (cap + 5));
    EXPECT_EQ (made.name.length(), cap);
    EXPECT_EQ (made.vendor.length(), cap);
    EXPECT_EQ (made.category.length(), cap);

    for (const auto& [size, kept] : {std::pair{1000, true}, std::pair{64 * 1024, false}})
    {
        auto e = makePreset().createXml();
        e->getChildByName ("extra_info")->setAttribute ("notes", longText (size));
        const krm::Preset p (e.get());
        ASSERT_TRUE (p.hasState());
        EXPECT_EQ (p.extraInfo.hasAttribute ("notes"), kept) << size;
    }
}

// The fields stand in the "Preset" start tag, at the head of the text. A head longer than anything we write is
// refused having inflated no more than that much of the file, so a file that inflates to the 16 MiB cap with a
// name of nearly that size costs what its head does, not its size.
TEST (PresetFile, AHeadLongerThanAnythingWeWriteIsRefusedBeforeTheRestIsInflated)
{
    constexpr auto head = (int) krm::PresetFileHeader::maxHeadLength;

    const auto fileWithName = [] (const juce::String& name, bool compressed)
    {
        auto xml = makePreset().createXml();
        xml->setAttribute ("name", name);
        const auto text = xml->toString();
        return compressed ? containerFor (text, 1, (uint32_t) text.getNumBytesAsUTF8())
                          : juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    for (const bool compressed : {true, false})
    {
        // A name that fills most of the head is read, and cut.
        const auto fits = fileWithName (longText (head - 1000), compressed);
        const krm::Preset read (fits.getData(), fits.getSize());
        ASSERT_TRUE (read.hasState()) << compressed;
        EXPECT_EQ (read.name.length(), krm::PresetFieldLimits::maxTextLength);

        // One that runs past it is refused.
        for (const auto& name : {longText (head), longText (krm::PresetFileHeader::maxTextLength - 64 * 1024)})
        {
            const auto tooLong = fileWithName (name, compressed);
            EXPECT_TRUE (krm::decodePresetBytes (tooLong).isEmpty()) << compressed << " " << name.length();
            EXPECT_FALSE (krm::Preset (tooLong.getData(), tooLong.getSize()).hasState());
        }
    }

    // A compressed file whose head is whole but whose stream ends there is refused as before, after the head.
    const auto text = makePreset().createXml()->toString();
    auto cut = containerFor (text, 1, (uint32_t) text.getNumBytesAsUTF8() + (uint32_t) head);
    EXPECT_TRUE (krm::decodePresetBytes (cut).isEmpty());
}
