/*
 * Pins the twenty-one built-in presets at three levels: the list the adapter hands out, the raw
 * embedded bytes, and the XML inside them. One table supplies names, order and resource ids, and
 * Default is compared value by value with a written-out chain. The other twenty are then measured
 * against Default's resource rather than a second table, so a change to its hidden values or
 * connections must be carried into all of them. Bytes are decoded to text and parsed to a tree,
 * whose owner must outlive the raw element pointers the tests take from it. Stored values are
 * mostly compared as text, so their spelling counts as well as their number.
 */
#include "core/AppAdapter.h"
#include "core/EmbeddedResources.h"
#include "presets/Preset.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// One expected preset. The strings must match exactly what the adapter reports, including the
// braces around the uid.
struct FactoryEntry
{
    // Id for cmn::loadEmbeddedResource, not the position in the list. Default is resource 5 but
    // comes first, so ids 1-4 equal their position and from 6 on the id is one higher: "Lava Age"
    // is resource 9 at position 8.
    int resourceId;
    const char* name;
    const char* category;
    const char* uid;
};

// In the order the adapter hands them over, which is also the order of the preset manager's keys 0-20.
const FactoryEntry factoryPresets[] = {
    {5, "Default", "", "{A97FF5CD-50DF-CD29-8805-4E2A164A4567}"},
    {1, "Blastodon", "Factory", "{6F4BA8CF-0968-80D4-A070-B43F0B36C13E}"},
    {2, "Blaze Cannon", "Factory", "{7517E5C7-8E24-C856-E5E0-3A4DA0BBD142}"},
    {3, "Bronto Blast", "Factory", "{15C72B17-F7C0-BE3E-E8ED-F3997A0C75DD}"},
    {4, "Crusher Destroyer", "Factory", "{315E6944-2417-72AB-6212-C43F5B670C1F}"},
    {6, "Gravity Pulse", "Factory", "{8B69A35A-3BD6-94B3-6052-776C3B4DB486}"},
    {7, "Heavy Horns", "Factory", "{CB6683D4-23AF-D655-7C9A-5311F5DB5420}"},
    {8, "Jurassic Crunch", "Factory", "{D5EAC3F0-C82D-F4AE-CFE2-5C39D2D52D02}"},
    {9, "Lava Age", "Factory", "{42FA5B84-AA3B-925F-FFA3-EC774957910B}"},
    {10, "Metalosaurus", "Factory", "{0B415B2B-B2D6-6FB3-B44D-EBB972E13EDD}"},
    {11, "Meteor Mayhem", "Factory", "{B7188DBF-BEAA-74B6-56CC-4390EF712EA1}"},
    {12, "Old Enough", "Factory", "{F49D7EEC-8C0E-64D5-3189-426F6303AD10}"},
    {13, "Prehistoric Punch", "Factory", "{ECC4508A-F050-B42C-5388-2273664AA5FB}"},
    {14, "Riffmarlin", "Factory", "{8D207C76-68FD-1B79-7147-3C00DA0A6AEA}"},
    {15, "Southern Breeze", "Factory", "{416D2150-591D-311F-2CB7-104A9779479D}"},
    {16, "Tectonic Rhythm", "Factory", "{28B3DA76-161F-C870-31C3-0610714EDF98}"},
    {17, "Thunder Lizard", "Factory", "{F48A7171-E8D4-CC87-D27C-7E7DD6BB8111}"},
    {18, "Veloci-Drive", "Factory", "{6D5ACB75-A132-254A-BD00-987C27EFB027}"},
    {19, "Velvet Vibe", "Factory", "{78C25FFF-4EAD-8DAA-9CF0-9E2C0B66025E}"},
    {20, "Wild Beast", "Factory", "{ED9CA0DE-33C2-0413-EDE9-E1D84CE33568}"},
    {21, "Wrathborn", "Factory", "{CB92764D-34C2-C476-2656-166C888587E0}"},
};

// Effect type uids, written without braces because they are compared as text with the "uid"
// attribute of an effect element. A uid alone does not name one effect: svfUid occurs twice in the
// chain, as instances 0 and 1, so lookups also need the instance.
const char* const svfUid = "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE";
const char* const fuzzDriveUid = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";
const char* const toneStackUid = "FAD8DF73-921A-405F-94F7-495C48440AA5";
const char* const clipperUid = "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8";
const char* const baxandallUid = "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4";
const char* const diodeDriveUid = "DE2EDDF3-09E2-4116-8F81-60263E4A0451";
const char* const gateUid = "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9";
const char* const trebleBoosterUid = "3E502513-543D-4D45-92BA-CC53CF21E952";
const char* const cleanGainUid = "2014CA72-561A-4B6C-8063-1AE49A46906F";
const char* const inputUid = "33B2FF10-84EF-4858-93A2-84F33E90DE3C";
const char* const outputUid = "647C342B-348E-4BD1-830C-424DE2A9F6E3";

// One effect element of Default. Its place in the vector matters, because the connections refer to
// effects by list position.
struct ExpectedEffect
{
    const char* uid;
    int inst;
    std::map<juce::String, juce::String> values; // parameter id -> value text exactly as stored
    int next;                                    // list position of the next effect; -1 the output node, -2 none
};

// "Default" as its element order, values and connections must be.
const std::vector<ExpectedEffect>& defaultChain()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The list order is not the signal order, which follows the last field: from the input
    // node at position 10 to 7, 8, 6, 1, 3, 2, 4, 0, 5, 9 and then -1, the output node. Inserting
    // or moving an entry therefore means renumbering the targets that point past it.
    static const std::vector<ExpectedEffect> chain{
        {svfUid,
         0,
         {{"on_off", "0.0"},
          {"freq", "38.9530029296875"},
          {"mode", "1.0"},
          {"multi_mode", "0.0"},
          {"multi_mode_type", "0.0"},
          {"q_value", "0.707099974155426"}},
         5},
        {fuzzDriveUid,
         0,
         {{"on_off", "1.0"},
          {"harmonics", "0.9007999300956726"},
          {"high_q", "1.0"},
          {"level", "0.7565873861312866"},
          {"n_stages", "1.0"},
          {"smoothing", "-0.308800220489502"},
          {"sustain", "0.5"}},
         3},
        {toneStackUid, 0, {{"on_off", "1.0"}, {"mids", "0.5"}, {"tone", "0.6055998802185059"}, {"type", "3.0"}}, 4},
        {clipperUid,
         0,
         {{"on_off", "0.0"},
          {"clip1", "-0.184906005859375"},
          {"clip2", "-0.1773583889007568"},
          {"harmonics", "0.860377311706543"},
          {"high_q", "1.0"},
          {"level", "0.6566035151481628"},
          {"smoothing", "-0.1169813871383667"},
          {"sustain", "0.4075469970703125"}},
         2},
        {baxandallUid, 0, {{"on_off", "0.0"}, {"bass", "0.9488004446029663"}, {"treble", "0.9223999381065369"}}, 0},
        {svfUid,
         1,
         {{"on_off", "0.0"},
          {"freq", "14001.9052734375"},
          {"mode", "0.0"},
          {"multi_mode", "0.0"},
          {"multi_mode_type", "0.0"},
          {"q_value", "0.707099974155426"}},
         9},
        {diodeDriveUid, 0, {{"on_off", "1.0"}, {"gain", "0.300000011920929"}, {"voice", "0.5"}}, 1},
        {gateUid,
         0,
         {{"on_off", "0.0"},
          {"attack", "1.0"},
          {"hold", "10.0"},
          {"makeup", "0.0"},
          {"release", "208.0114288330078"},
          {"thresh", "-60.0"}},
         8},
        {trebleBoosterUid, 0, {{"on_off", "1.0"}, {"boost", "0.25"}}, 6},
        {cleanGainUid,
         0,
         {{"on_off", "1.0"}, {"extend", "0.0"}, {"gain", "0.0"}, {"gain_extended", "0.0"}, {"invert", "0.0"}},
         -1},
        {inputUid, -1, {{"on_off", "1.0"}, {"test_noise", "0.0"}}, 7},
        {outputUid, -1, {{"on_off", "1.0"}}, -2},
    };
    return chain;
}

// The effect parameters behind the fourteen controls of the knob panel: (type uid, instance, parameter id).
struct KnobTarget
{
    const char* uid;
    int inst;
    const char* param;
};

// Being listed here is what allows a value to differ from Default in the other presets. Anything
// absent, such as "q_value" of either svfUid instance, must keep Default's exact text. A new row
// loosens that check and also adds the value to the text that tells presets apart.
const KnobTarget knobTargets[] = {
    {diodeDriveUid, 0, "gain"},  {fuzzDriveUid, 0, "sustain"},   {fuzzDriveUid, 0, "n_stages"},
    {clipperUid, 0, "on_off"},   {trebleBoosterUid, 0, "boost"}, {diodeDriveUid, 0, "voice"},
    {toneStackUid, 0, "mids"},   {toneStackUid, 0, "type"},      {svfUid, 0, "on_off"},
    {svfUid, 0, "freq"},         {svfUid, 1, "on_off"},          {svfUid, 1, "freq"},
    {baxandallUid, 0, "on_off"}, {cleanGainUid, 0, "gain"},
};

// Returns the matching row, or nullptr for a parameter that is not on the panel. All three parts
// have to match: "gain" exists for both diodeDriveUid and cleanGainUid, and "freq" for two
// instances of svfUid.
const KnobTarget* findKnobTarget (const juce::String& uid, int inst, const juce::String& param)
{
    for (const auto& t : knobTargets)
        if (uid == t.uid && inst == t.inst && param == t.param)
            return &t;
    return nullptr;
}

// Uses EXPECT because googletest's ASSERT macros need a function returning void. A failed load is
// therefore recorded but the block is still returned, and callers have to check its size or the
// parsed result themselves.
juce::MemoryBlock loadPresetResource (int id)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (cmn::loadEmbeddedResource (id, block)) << "resource " << id;
    return block;
}

// The caller owns the tree. The result can be null, so each test asserts on it before reading any
// element.
std::unique_ptr<juce::XmlElement> parseResource (int id)
{
    return krm::parsePresetXml (krm::decodePresetBytes (loadPresetResource (id)));
}

// Reads where an effect's output goes, as a position in the chain's list or a negative code. No
// port_0 at all gives -2, as expected of the output node. A port without connection_0 gives -3, a
// value no entry of defaultChain() uses, so a damaged port cannot pass for a missing one.
int connectionTarget (const juce::XmlElement& effect)
{
    auto* port = effect.getChildByName ("port_0");
    return port == nullptr ? -2 : port->getIntAttribute ("connection_0", -3);
}
} // namespace

TEST (FactoryPresets, AdapterAppendsAllTwentyOneInOrderAfterWhatTheListHeld)
{
    // One blank preset goes in first, to show that the adapter appends rather than clears or
    // overwrites: 1 + 21 gives the 22 expected below, and the first must still have no state.
    std::vector<krm::Preset> presets;
    presets.emplace_back();

    ASSERT_TRUE (cmn::IAppAdapter::getInstance()->getFactoryPresets (presets));
    ASSERT_EQ (presets.size(), 22u);
    EXPECT_FALSE (presets.front().hasState());

    for (size_t i = 0; i < std::size (factoryPresets); ++i)
    {
        const auto& expected = factoryPresets[i];
        // Skips the blank preset at index 0.
        const auto& p = presets[i + 1];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (p.name, expected.name);
        EXPECT_EQ (p.category, expected.category);
        EXPECT_EQ (p.uid, expected.uid);
        EXPECT_EQ (p.vendor, "Kestrum");
        EXPECT_EQ (p.version, (krm::PresetVersion{1, 0, 0}));
        EXPECT_EQ (p.file, juce::File());
        ASSERT_TRUE (p.hasState());
        // The state is the effect_chain element itself, whereas in the decoded files that element
        // is a child of the root.
        EXPECT_TRUE (p.state->hasTagName ("effect_chain"));
        EXPECT_EQ (p.state->getStringAttribute ("state_version"), "1.0.0");
    }
}

TEST (FactoryPresets, EachResourceIsAPresetFileAsTheProgramWritesIt)
{
    for (const auto& entry : factoryPresets)
    {
        SCOPED_TRACE (entry.name);
        const auto block = loadPresetResource (entry.resourceId);
        // Stops at a block with nothing beyond its header, before the raw bytes are read.
        ASSERT_GT (block.getSize(), krm::PresetFileHeader::size);

        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "KRPB");
        // A 16-bit little-endian number at offset 4: bytes 01 00 give 1 | (0 << 8) = 1, whatever
        // the byte order of the machine.
        EXPECT_EQ (bytes[4] | (bytes[5] << 8), 1);

        const auto text = krm::decodePresetBytes (block);
        // A 32-bit little-endian count at offset 6 of the decoded text's UTF-8 bytes, without a
        // terminating zero. It describes the text after unpacking, not the size of the compressed
        // data. Bytes 10 27 00 00, for example, would mean 10000.
        const auto declaredLength = (uint32_t) juce::ByteOrder::littleEndianInt (bytes + 6);
        EXPECT_EQ (declaredLength, text.getNumBytesAsUTF8());

        auto xml = krm::parsePresetXml (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_FALSE (xml->hasAttribute ("preset_file"));

        // The framework's own writer lays the element out byte for byte as the file holds it.
        EXPECT_EQ (xml->toString(), text);

        // The program's own encoder writes the same bytes (same head, same zlib stream at level 5).
        juce::MemoryBlock again;
        krm::Preset::encodeXml (*xml, again);
        EXPECT_TRUE (again == block);

        // Every stored number reads back as the float a parameter holds and is written as the framework
        // writes that value.
        auto* chain = xml->getChildByName ("effect_chain");
        ASSERT_NE (chain, nullptr);
        for (auto* effect : chain->getChildWithTagNameIterator ("effect"))
        {
            auto* params = effect->getChildByName ("Parameters");
            ASSERT_NE (params, nullptr);
            // The positions join the parameter values, so they go through the same round trip.
            std::vector<juce::String> numbers{params->getStringAttribute ("x_pos"),
                                              params->getStringAttribute ("y_pos")};
            for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
                numbers.push_back (param->getStringAttribute ("value"));

            for (const auto& n : numbers)
            {
                // Narrowing to float and widening again exposes text that is not a float's own
                // spelling. A file holding "0.3" would fail, because that float is written
                // "0.300000011920929", and "1" would fail because it comes back as "1.0".
                const auto asFloat = (double) (float) n.getDoubleValue();
                EXPECT_EQ (juce::var (asFloat).toString(), n);
            }
        }
    }
}

TEST (FactoryPresets, DefaultHoldsTheProductChainExactly)
{
    auto xml = parseResource (5);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("plugin"), "Kestrum-FuzzMarlin");
    EXPECT_EQ (xml->getStringAttribute ("vendor"), "Kestrum");
    EXPECT_EQ (xml->getStringAttribute ("category"), "");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.0");
    // Fatal, since the child elements are fetched by index and dereferenced below.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (xml->getChildElement (1)->hasTagName ("extra_info"));
    // Neither count can be negative, so a sum of 0 means extra_info has no attributes and no
    // children.
    EXPECT_EQ (xml->getChildElement (1)->getNumAttributes() + xml->getChildElement (1)->getNumChildElements(), 0);

    auto* chain = xml->getChildElement (0);
    ASSERT_TRUE (chain->hasTagName ("effect_chain"));
    EXPECT_EQ (chain->getStringAttribute ("state_version"), "1.0.0");

    const auto& expected = defaultChain();
    // Equal counts keep every getChildElement call in the loop within range.
    ASSERT_EQ (chain->getNumChildElements(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("position " + std::to_string (i));
        const auto& e = expected[i];
        auto* effect = chain->getChildElement ((int) i);
        ASSERT_TRUE (effect->hasTagName ("effect"));
        EXPECT_EQ (effect->getStringAttribute ("uid"), e.uid);
        EXPECT_EQ (effect->getStringAttribute ("inst"), juce::String (e.inst));
        EXPECT_EQ (effect->getStringAttribute ("name"), "");

        auto* params = effect->getChildByName ("Parameters");
        ASSERT_NE (params, nullptr);
        EXPECT_FALSE (params->hasAttribute ("forwarding_params_slot_index"));

        // Comparing whole maps reports missing, extra and changed parameters at once, while their
        // order in the file does not matter here.
        std::map<juce::String, juce::String> values;
        for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getStringAttribute ("value");
        EXPECT_EQ (values, e.values);

        EXPECT_EQ (connectionTarget (*effect), e.next);
        if (auto* port = effect->getChildByName ("port_0"))
        {
            // Exactly two attributes, connection_0 and connection_end_0, leave no room for a
            // second connection on the port. The output node has no port and skips this; its -2
            // was checked above.
            EXPECT_EQ (port->getNumAttributes(), 2);
            EXPECT_EQ (port->getStringAttribute ("connection_end_0"), "0");
        }
    }
}

TEST (FactoryPresets, OthersShareDefaultsGraphAndHiddenValuesAndSetOnlyPanelControls)
{
    auto reference = parseResource (5);
    ASSERT_NE (reference, nullptr);
    // Points into the tree that reference owns, so reference has to live until the loop over the
    // presets ends.
    auto* referenceChain = reference->getChildByName ("effect_chain");

    std::set<juce::String> panelSettings;

    for (const auto& entry : factoryPresets)
    {
        // Default is the yardstick here and has its own exact test.
        if (entry.resourceId == 5)
            continue;

        SCOPED_TRACE (entry.name);
        auto xml = parseResource (entry.resourceId);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("plugin"), "Kestrum-FuzzMarlin");
        auto* chain = xml->getChildByName ("effect_chain");
        ASSERT_NE (chain, nullptr);
        // Effects are paired by index, so both lists need the same length. Since connections are
        // list positions, equal targets at each index also mean the same signal path.
        ASSERT_EQ (chain->getNumChildElements(), referenceChain->getNumChildElements());

        // Collects this preset's panel values in file order. The same effects and parameter ids
        // are expected at the same positions in each preset, so equal text means equal settings.
        juce::String panel;
        for (int i = 0; i < chain->getNumChildElements(); ++i)
        {
            auto* effect = chain->getChildElement (i);
            auto* refEffect = referenceChain->getChildElement (i);
            const auto uid = effect->getStringAttribute ("uid");
            const auto inst = effect->getIntAttribute ("inst");

            EXPECT_EQ (uid, refEffect->getStringAttribute ("uid"));
            EXPECT_EQ (inst, refEffect->getIntAttribute ("inst"));
            EXPECT_EQ (connectionTarget (*effect), connectionTarget (*refEffect));

            auto* params = effect->getChildByName ("Parameters");
            auto* refParams = refEffect->getChildByName ("Parameters");
            ASSERT_NE (params, nullptr);
            EXPECT_EQ (params->getStringAttribute ("x_pos"), refParams->getStringAttribute ("x_pos"));
            EXPECT_EQ (params->getStringAttribute ("y_pos"), refParams->getStringAttribute ("y_pos"));
            // Fatal for the same reason as the effect count: parameters are also paired by index.
            ASSERT_EQ (params->getNumChildElements(), refParams->getNumChildElements());

            for (int p = 0; p < params->getNumChildElements(); ++p)
            {
                auto* param = params->getChildElement (p);
                const auto id = param->getStringAttribute ("id");
                const auto text = param->getStringAttribute ("value");
                const auto value = text.getDoubleValue();
                EXPECT_EQ (id, refParams->getChildElement (p)->getStringAttribute ("id"));

                // Hidden values are compared as text, so even another spelling of the same number
                // fails, and the loop then moves on without adding them to the panel text.
                if (findKnobTarget (uid, inst, id) == nullptr)
                {
                    EXPECT_EQ (text, refParams->getChildElement (p)->getStringAttribute ("value")) << uid << " " << id;
                    continue;
                }

                // The space keeps neighbouring values apart: "0.5" and "1.0" become "0.5 1.0 ".
                panel << text << " ";
                // Picks the permitted range by parameter id, and by effect only where the id is
                // ambiguous: "gain" runs from -18 to 18 for cleanGainUid, but from 0 to 1 for
                // diodeDriveUid, which falls through to the last branch with "sustain", "boost",
                // "voice" and "mids".
                if (id == "on_off")
                    EXPECT_TRUE (text == "0.0" || text == "1.0") << uid << " " << id;
                else if (id == "n_stages")
                    EXPECT_TRUE (text == "0.0" || text == "1.0" || text == "2.0" || text == "3.0") << text;
                else if (id == "type") // what the mid-boost switch reaches
                    EXPECT_TRUE (text == "3.0" || text == "9.0") << text;
                else if (id == "freq")
                    EXPECT_TRUE (value >= 20.0 && value <= 20000.0) << text;
                else if (uid == cleanGainUid)
                    EXPECT_TRUE (value >= -18.0 && value <= 18.0) << text;
                else
                    EXPECT_TRUE (value >= 0.0 && value <= 1.0) << id << " " << text;
            }
        }

        // insert reports false in second when the same text is already in the set, which means an
        // earlier preset has identical panel settings.
        EXPECT_TRUE (panelSettings.insert (panel).second) << "two presets with the same panel settings";
    }
}
