/*
 * Loads each factory preset into a real processor and checks what comes out, first as data and
 * then as sound. One test compares the preset library with fixed tables of names and uids. The
 * other loads the presets in key order, compares the product parameters and the re-saved chain
 * with the stored XML, then renders the same phrase through each one. Both use a fixture that owns
 * the processor. The levels are judged only after the loop, because each is measured against the
 * first result, "Default".
 */
#include "chain/EffectsChain.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/PluckedString.h"
#include "presets/PresetManager.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// How far any factory preset's rendered RMS may sit from "Default"'s. The presets are trimmed to well within
// one dB; the margin leaves room for later refinements of the effect models.
constexpr double loudnessWindowDb = 2.5;

// The index is the library key, so the order matters. The uid table below runs parallel to this
// one, and the tests loop over this table's size, so an entry added here needs its uid at the same
// index there.
const char* const factoryNames[] = {
    "Default",           "Blastodon",       "Blaze Cannon",    "Bronto Blast",    "Crusher Destroyer", "Gravity Pulse",
    "Heavy Horns",       "Jurassic Crunch", "Lava Age",        "Metalosaurus",    "Meteor Mayhem",     "Old Enough",
    "Prehistoric Punch", "Riffmarlin",      "Southern Breeze", "Tectonic Rhythm", "Thunder Lizard",    "Veloci-Drive",
    "Velvet Vibe",       "Wild Beast",      "Wrathborn"};

// Their uids, key by key.
const char* const factoryUids[] = {
    "{A97FF5CD-50DF-CD29-8805-4E2A164A4567}", "{6F4BA8CF-0968-80D4-A070-B43F0B36C13E}",
    "{7517E5C7-8E24-C856-E5E0-3A4DA0BBD142}", "{15C72B17-F7C0-BE3E-E8ED-F3997A0C75DD}",
    "{315E6944-2417-72AB-6212-C43F5B670C1F}", "{8B69A35A-3BD6-94B3-6052-776C3B4DB486}",
    "{CB6683D4-23AF-D655-7C9A-5311F5DB5420}", "{D5EAC3F0-C82D-F4AE-CFE2-5C39D2D52D02}",
    "{42FA5B84-AA3B-925F-FFA3-EC774957910B}", "{0B415B2B-B2D6-6FB3-B44D-EBB972E13EDD}",
    "{B7188DBF-BEAA-74B6-56CC-4390EF712EA1}", "{F49D7EEC-8C0E-64D5-3189-426F6303AD10}",
    "{ECC4508A-F050-B42C-5388-2273664AA5FB}", "{8D207C76-68FD-1B79-7147-3C00DA0A6AEA}",
    "{416D2150-591D-311F-2CB7-104A9779479D}", "{28B3DA76-161F-C870-31C3-0610714EDF98}",
    "{F48A7171-E8D4-CC87-D27C-7E7DD6BB8111}", "{6D5ACB75-A132-254A-BD00-987C27EFB027}",
    "{78C25FFF-4EAD-8DAA-9CF0-9E2C0B66025E}", "{ED9CA0DE-33C2-0413-EDE9-E1D84CE33568}",
    "{CB92764D-34C2-C476-2656-166C888587E0}",
};

struct Rendered
{
    double rmsDb = -200.0, peakDb = -200.0;
    bool finite = true;
};

// Amplitude to decibels: 0.5 gives about -6.02. Zero would give minus infinity, so it maps to the
// -200 floor, and so does NaN, because the comparison is false for it.
double toDb (double x)
{
    return x > 0.0 ? 20.0 * std::log10 (x) : -200.0;
}

// Attribute order does not matter: equal counts, plus each attribute of b found in a with the same
// text, make the sets equal. The "\x01" default keeps a missing attribute from passing as an empty
// one.
bool sameAttributes (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getNumAttributes() != b.getNumAttributes())
        return false;
    for (int i = 0; i < b.getNumAttributes(); ++i)
        if (a.getStringAttribute (b.getAttributeName (i), "\x01") != b.getAttributeValue (i))
            return false;
    return true;
}

/** Two "effect_chain" elements alike in every element and attribute, parameter values compared as numbers. */
void expectSameChain (const juce::XmlElement& saved, const juce::XmlElement& stored)
{
    // Children are paired by index, so the order of effects counts. A failed ASSERT leaves only
    // this function; the calling test carries on.
    ASSERT_EQ (saved.getNumChildElements(), stored.getNumChildElements());
    for (int i = 0; i < stored.getNumChildElements(); ++i)
    {
        auto* a = saved.getChildElement (i);
        auto* b = stored.getChildElement (i);
        SCOPED_TRACE (b->getStringAttribute ("uid") + " " + b->getStringAttribute ("inst"));
        EXPECT_TRUE (sameAttributes (*a, *b));

        auto* pa = a->getChildByName ("Parameters");
        auto* pb = b->getChildByName ("Parameters");
        ASSERT_TRUE (pa != nullptr && pb != nullptr);
        EXPECT_TRUE (sameAttributes (*pa, *pb));

        // Keyed by id, so the order of the PARAM elements is free to differ.
        std::map<juce::String, double> va, vb;
        for (auto* p : pa->getChildWithTagNameIterator ("PARAM"))
            va[p->getStringAttribute ("id")] = p->getDoubleAttribute ("value");
        // The skip applies to the stored side only. If the saved chain did contain that entry, the
        // size check below would fail.
        for (auto* p : pb->getChildWithTagNameIterator ("PARAM"))
            if (!(b->getIntAttribute ("inst") == -1 && p->getStringAttribute ("id") == "test_noise"))
                vb[p->getStringAttribute ("id")] = p->getDoubleAttribute ("value");

        ASSERT_EQ (va.size(), vb.size());
        for (const auto& [id, value] : vb)
        {
            // Checked before the lookup because va[id] would insert a zero for an unknown id.
            ASSERT_EQ (va.count (id), 1u) << id;
            // The tolerance is relative above 1 and absolute below it: a value of 1000 may differ
            // by 0.01, a value of 0.2 by 0.00001.
            EXPECT_NEAR (va[id], value, 1.0e-5 * std::max (1.0, std::abs (value))) << id;
        }

        auto* portA = a->getChildByName ("port_0");
        auto* portB = b->getChildByName ("port_0");
        ASSERT_EQ (portA == nullptr, portB == nullptr);
        if (portB != nullptr)
        {
            EXPECT_TRUE (sameAttributes (*portA, *portB));
        }
    }
}

struct FactoryPresetsInProcessor : ::testing::Test
{
    // Declared before the processor, so it is constructed first and destroyed last, covering the
    // processor's whole lifetime.
    fmtest::ScopedTempHome home;
    std::unique_ptr<FuzzMarlinProcessor> processor = std::make_unique<FuzzMarlinProcessor>();
    juce::MidiBuffer midi;

    krm::PresetManager& manager() { return *processor->getPresetManager(); }

    juce::RangedAudioParameter* productParameter (const juce::String& id)
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID() == id)
                    return ranged;
        return nullptr;
    }

    // Feeds the same mono input to both channels, or silence when input is null, and appends the
    // left output to out unless that is null. 12000 samples make 23 blocks of 512 and a last one
    // of 224.
    void runBlocks (juce::AudioBuffer<float>& buffer, const float* input, size_t numSamples, std::vector<float>* out)
    {
        for (size_t pos = 0; pos < numSamples; pos += (size_t) blockSize)
        {
            const auto n = (int) std::min<size_t> ((size_t) blockSize, numSamples - pos);
            // The last flag lets the buffer shrink for a short final block without reallocating.
            // Old contents need not be kept, since both channels are overwritten next.
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
            {
                if (input != nullptr)
                    buffer.copyFrom (ch, 0, input + pos, n);
                else
                    buffer.clear (ch, 0, n);
            }
            processor->processBlock (buffer, midi);
            if (out != nullptr)
                out->insert (out->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
    }

    // Needs prepareToPlay to have run and a phrase that is not empty, as the mean divides by the
    // number of output samples.
    Rendered render (const std::vector<float>& phrase)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        // Let the new chain settle (gain ramps, fades in) before the phrase starts.
        runBlocks (buffer, nullptr, (size_t) (0.25 * rate), nullptr);

        std::vector<float> out;
        runBlocks (buffer, phrase.data(), phrase.size(), &out);

        Rendered r;
        double sum = 0.0, peak = 0.0;
        for (auto s : out)
        {
            // Tracked separately because the levels can hide a NaN: std::max keeps the earlier
            // peak, and toDb turns a NaN RMS into -200.
            r.finite = r.finite && std::isfinite (s);
            sum += (double) s * s;
            peak = std::max (peak, (double) std::abs (s));
        }
        r.rmsDb = toDb (std::sqrt (sum / (double) out.size()));
        r.peakDb = toDb (peak);
        return r;
    }
};
} // namespace

TEST_F (FactoryPresetsInProcessor, LibraryHoldsTheTwentyOneAtKeysZeroToTwentyWithDefaultLoaded)
{
    const auto& library = manager().getLibrary();

    for (int key = 0; key < (int) std::size (factoryNames); ++key)
    {
        SCOPED_TRACE (factoryNames[key]);
        const auto it = library.find (key);
        ASSERT_NE (it, library.end());
        EXPECT_EQ (it->second.name, factoryNames[key]);
        EXPECT_EQ (it->second.uid, factoryUids[key]);
        EXPECT_EQ (it->second.category, key == 0 ? "" : "Factory");
        EXPECT_EQ (it->second.vendor, "Kestrum");
        EXPECT_TRUE (it->second.hasState());
    }
    // Keys start at 0, so the table's size is the first key past the factory presets and must be
    // unused.
    EXPECT_EQ (library.count ((int) std::size (factoryNames)), 0u);

    ASSERT_NE (manager().getDefaultPreset(), nullptr);
    // Compares addresses: the default must be the library's own entry, not an equal copy.
    EXPECT_EQ (manager().getDefaultPreset(), &library.at (0));
    EXPECT_EQ (manager().getCurrentPreset(), manager().getDefaultPreset());
    EXPECT_EQ (processor->getChain().getNodes().size(), 10);
}

// Every factory preset, once loaded, drives the fourteen product parameters to the values its chain holds,
// and renders a plucked-string phrase to finite output whose loudness stays within the window around
// "Default"'s, so stepping through the list does not jump.
TEST_F (FactoryPresetsInProcessor, EachLoadsItsPanelValuesAndRendersAtMatchedLoudness)
{
    processor->prepareToPlay (rate, blockSize);
    const auto phrase = fmtest::makePluckedPhrase (rate);

    std::vector<Rendered> results;
    for (int key = 0; key < (int) std::size (factoryNames); ++key)
    {
        SCOPED_TRACE (factoryNames[key]);
        const auto& preset = manager().getLibrary().at (key);
        manager().loadPreset (preset, nullptr);
        ASSERT_EQ (manager().getCurrentPreset(), &preset);
        ASSERT_EQ (processor->getChain().getNodes().size(), 10);

        for (const auto& row : FuzzMarlinProcessor::productParamMap)
        {
            auto* param = productParameter (row.productParamId);
            ASSERT_NE (param, nullptr) << row.productParamId;

            // NaN makes the comparison below fail if no stored PARAM matches the row, so a wrong
            // mapping cannot pass unnoticed.
            double stored = std::nan ("");
            for (auto* effect : preset.state->getChildWithTagNameIterator ("effect"))
                if (effect->getStringAttribute ("uid") == row.effectUid &&
                    effect->getIntAttribute ("inst") == row.instance)
                    for (auto* p : effect->getChildByName ("Parameters")->getChildWithTagNameIterator ("PARAM"))
                        if (p->getStringAttribute ("id") == row.effectParamId)
                            stored = p->getDoubleAttribute ("value");

            // getValue is normalised to 0..1, so it is converted to the parameter's own units
            // before the comparison. A stored 500 may be off by 0.5.
            EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), stored, 1.0e-3 * std::max (1.0, std::abs (stored)))
                << row.productParamId;
        }

        // Saving the loaded chain gives the preset's own state back: the same effects, positions and
        // connections, and each value as stored up to the float rounding of its parameter's range. A preset
        // only moves the fixed nodes, so the input node's stored "test_noise" entry is not taken over.
        auto saved = manager().getCurrentStateXml();
        ASSERT_NE (saved, nullptr);
        expectSameChain (*saved, *preset.state);
        EXPECT_FALSE (manager().isPresetDirty());

        results.push_back (render (phrase));
        EXPECT_TRUE (results.back().finite);
        // Repeated after rendering: processing audio must not mark the preset as edited.
        EXPECT_FALSE (manager().isPresetDirty());
    }

    std::printf ("\n  factory preset        RMS (dBFS)  peak (dBFS)\n");
    for (size_t i = 0; i < results.size(); ++i)
        std::printf ("  %-20s  %9.2f  %10.2f\n", factoryNames[i], results[i].rmsDb, results[i].peakDb);

    const auto reference = results.front().rmsDb;
    // Without this floor, presets that all rendered silence would sit at -200 together and pass
    // the window check.
    EXPECT_GT (reference, -30.0);
    for (size_t i = 0; i < results.size(); ++i)
    {
        // With a reference of -18 dB, for example, results from -20.5 to -15.5 pass.
        EXPECT_NEAR (results[i].rmsDb, reference, loudnessWindowDb) << factoryNames[i];
        // The phrase peaks at -9 dBFS, a hot pickup; no preset should then push its peaks far past full scale.
        EXPECT_LT (results[i].peakDb, 1.0) << factoryNames[i];
    }
}
