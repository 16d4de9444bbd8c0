#include "plugin/FuzzMarlinProcessor.h"
#include "presets/PluckedString.h"
#include "presets/PresetManager.h"
#include "support/ProcessorParameters.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

// Switching the input mode from "Mono" to "Stereo" while audio runs. A mono mode feeds both channels alike and
// runs one channel through the oversampler and the effects; at the switch the second channel takes over the
// first's states everywhere, so the result equals, sample for sample, a processor that ran both channels all
// along on the same input. Before, the second channel's idle oversampling filters made the right channel differ
// from the left by up to 0.4 on a 0.5 sine for some 200 samples, and its idle circuits for longer.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Oversampling
{
    int factorIndex; // 0 = 1x, 1 = 2x, 3 = 8x, 4 = 16x
    int mode;        // 0 minimum phase, 1 linear phase
};

void PrintTo (const Oversampling& o, std::ostream* os)
{
    *os << (1 << o.factorIndex) << "x " << (o.mode == 0 ? "minimum phase" : "linear phase");
}

class StereoSwitch
{
public:
    explicit StereoSwitch (Oversampling os)
        : oversampling (os)
    {
    }

    /** Loads the preset into both (which prepares its effects afresh), runs the loud E5 chord through both, the one
        in "Mono" (the sum of both channels, alike) and then in "Stereo" with a lagging right channel, the other in
        "Stereo" throughout, and expects the same samples from both. */
    void expectSameSamples (int key)
    {
        for (auto* processor : {&switched, &stereo})
        {
            auto& presets = *processor->getPresetManager();
            presets.loadPreset (presets.getLibrary().at (key), nullptr);
            fmtest::setParameter (*processor, "os_factor", (float) oversampling.factorIndex / 4.0f);
            fmtest::setParameter (*processor, "os_mode", (float) oversampling.mode);

            // Afresh, so that the oversampler's filters start alike in both (without oversampling it has none).
            if (oversampling.factorIndex > 0 || !prepared)
                processor->prepareToPlay (rate, blockSize);
        }
        prepared = true;
        fmtest::setParameter (switched, "in_mode", 1.0f);
        fmtest::setParameter (stereo, "in_mode", 0.0f);

        const auto start = (size_t) (1.9 * rate);
        const auto lag = 37;
        const auto monoBlocks = 12, stereoBlocks = 12;

        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        for (int block = 0; block < monoBlocks + stereoBlocks; ++block)
        {
            const auto distinct = block >= monoBlocks;
            if (block == monoBlocks)
                fmtest::setParameter (switched, "in_mode", 0.0f);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = start + (size_t) (block * blockSize + i);
                a.setSample (0, i, phrase[n]);
                a.setSample (1, i, distinct ? phrase[n - lag] : phrase[n]);
            }
            b.makeCopyOf (a);

            switched.processBlock (a, midi);
            stereo.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * blockSize), 0)
                    << "block " << block << ", channel " << ch;
        }
    }

    int numPresets() { return (int) switched.getPresetManager()->getLibrary().size(); }
    juce::String presetName (int key) { return switched.getPresetManager()->getLibrary().at (key).name; }

private:
    const Oversampling oversampling;
    bool prepared = false;
    fmtest::ScopedTempHome home;
    FuzzMarlinProcessor switched, stereo;
    juce::MidiBuffer midi;
    const std::vector<float> phrase = fmtest::makePluckedPhrase (rate, 0.5f);
};

class StereoSwitchTest : public ::testing::TestWithParam<Oversampling>
{
};
} // namespace

// Every effect's second channel: each factory preset without oversampling.
TEST (FactoryPresetsStereoSwitch, EveryPresetCarriesOnFromMonoAsIfBothChannelsRanAllAlong)
{
    StereoSwitch test ({0, 0});
    ASSERT_GE (test.numPresets(), 21);

    for (int key = 0; key < test.numPresets(); ++key)
    {
        SCOPED_TRACE (test.presetName (key));
        test.expectSameSamples (key);
    }
}

// The oversampler's second channel: the heaviest presets at the oversampling settings.
TEST_P (StereoSwitchTest, OversampledPresetsCarryOnFromMonoAsIfBothChannelsRanAllAlong)
{
    StereoSwitch test (GetParam());

    for (int key = 0; key < test.numPresets(); ++key)
        if (test.presetName (key) == "Default" || test.presetName (key) == "Crusher Destroyer")
        {
            SCOPED_TRACE (test.presetName (key));
            test.expectSameSamples (key);
        }
}

INSTANTIATE_TEST_SUITE_P (Oversamplers, StereoSwitchTest,
                          ::testing::Values (Oversampling{1, 0}, Oversampling{3, 0}, Oversampling{4, 0},
                                             Oversampling{1, 1}, Oversampling{3, 1}));
