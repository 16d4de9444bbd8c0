#include "chain/EffectsChain.h"
#include "chain/FuzzMarlinProcessor.h"
#include "presets/PresetManager.h"
#include "support/ScopedTempHome.h"
#include "tests/presets/PluckedString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// How far any factory preset's rendered RMS may sit from "Default"'s. The presets are trimmed to well within
// one dB; the margin leaves room for later refinements of the effect models.
constexpr double loudnessWindowDb = 2.5;

const char* const factoryNames[] = {
    "Default",           "Blastodon",       "Blaze Cannon",    "Bronto Blast",    "Crusher Destroyer", "Gravity Pulse",
    "Heavy Horns",       "Jurassic Crunch", "Lava Age",        "Metalosaurus",    "Meteor Mayhem",     "Old Enough",
    "Prehistoric Punch", "Riffmarlin",      "Southern Breeze", "Tectonic Rhythm", "Thunder Lizard",    "Veloci-Drive",
    "Velvet Vibe",       "Wild Beast",      "Wrathborn"};

struct Rendered
{
    double rmsDb = -200.0, peakDb = -200.0;
    bool finite = true;
};

double toDb (double x)
{
    return x > 0.0 ? 20.0 * std::log10 (x) : -200.0;
}

struct FactoryPresetsInProcessor : ::testing::Test
{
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

    void runBlocks (juce::AudioBuffer<float>& buffer, const float* input, size_t numSamples, std::vector<float>* out)
    {
        for (size_t pos = 0; pos < numSamples; pos += (size_t) blockSize)
        {
            const auto n = (int) std::min<size_t> ((size_t) blockSize, numSamples - pos);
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
        EXPECT_EQ (it->second.category, key == 0 ? "" : "Factory");
        EXPECT_EQ (it->second.vendor, "Kestrum");
        EXPECT_TRUE (it->second.hasState());
    }
    EXPECT_EQ (library.count ((int) std::size (factoryNames)), 0u);

    ASSERT_NE (manager().getDefaultPreset(), nullptr);
    EXPECT_EQ (manager().getDefaultPreset()->uid, "{A97FF5CD-50DF-CD29-8805-4E2A164A4567}");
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

            double stored = std::nan ("");
            for (auto* effect : preset.state->getChildWithTagNameIterator ("effect"))
                if (effect->getStringAttribute ("uid") == row.effectUid &&
                    effect->getIntAttribute ("inst") == row.instance)
                    for (auto* p : effect->getChildByName ("Parameters")->getChildWithTagNameIterator ("PARAM"))
                        if (p->getStringAttribute ("id") == row.effectParamId)
                            stored = p->getDoubleAttribute ("value");

            EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), stored, 1.0e-3 * std::max (1.0, std::abs (stored)))
                << row.productParamId;
        }

        results.push_back (render (phrase));
        EXPECT_TRUE (results.back().finite);
    }

    std::printf ("\n  factory preset        RMS (dBFS)  peak (dBFS)\n");
    for (size_t i = 0; i < results.size(); ++i)
        std::printf ("  %-20s  %9.2f  %10.2f\n", factoryNames[i], results[i].rmsDb, results[i].peakDb);

    const auto reference = results.front().rmsDb;
    EXPECT_GT (reference, -30.0);
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_NEAR (results[i].rmsDb, reference, loudnessWindowDb) << factoryNames[i];
        // The phrase peaks at -9 dBFS, a hot pickup; no preset should then push its peaks far past full scale.
        EXPECT_LT (results[i].peakDb, 1.0) << factoryNames[i];
    }
}
