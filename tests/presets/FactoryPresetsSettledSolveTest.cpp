#include "chain/EffectsChain.h"
#include "effects/FuzzClipper.h"
#include "effects/FuzzDrive.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/PluckedString.h"
#include "presets/PresetManager.h"
#include "support/ProcessorParameters.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cstring>

// The fuzz stages stop a Newton solve once its iterates cycle, which must give the very samples that the full
// count of steps gives: every factory preset, through the whole processor, at 1x and 8x, compared bit for bit
// with a processor whose fuzz stages run every step.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    int factorIndex;  // 0 = 1x, 3 = 8x
    bool stereoInput; // the "Stereo" input mode with different channels, else the preset's own ("Mono")
};

void PrintTo (const Setting& s, std::ostream* os)
{
    *os << (1 << s.factorIndex) << "x" << (s.stereoInput ? ", stereo input" : "");
}

class SettledSolveTest : public ::testing::TestWithParam<Setting>
{
protected:
    fmtest::ScopedTempHome home;
    FuzzMarlinProcessor settled, fullCount;
    juce::MidiBuffer midi;

    static void useFullCount (FuzzMarlinProcessor& processor)
    {
        for (auto* node : processor.getChain().getNodes())
        {
            if (auto* drive = dynamic_cast<pdb::FuzzDrive*> (node))
                drive->setStopWhenSettled (false);
            else if (auto* clipper = dynamic_cast<pdb::FuzzClipper*> (node))
                clipper->setStopWhenSettled (false);
        }
    }

    void loadAndPrepare (FuzzMarlinProcessor& processor, int key, bool reference)
    {
        auto& presets = *processor.getPresetManager();
        presets.loadPreset (presets.getLibrary().at (key), nullptr);

        const auto setting = GetParam();
        if (setting.stereoInput)
            fmtest::setParameter (processor, "in_mode", 0.0f);
        fmtest::setParameter (processor, "os_factor", (float) setting.factorIndex / 4.0f);
        fmtest::setParameter (processor, "os_mode", 0.0f);

        if (reference)
            useFullCount (processor);

        processor.prepareToPlay (rate, blockSize);
    }
};
} // namespace

TEST_P (SettledSolveTest, EveryFactoryPresetRendersBitIdenticallyToTheFullCountOfNewtonSteps)
{
    // The second and a half with the E5 chord: loud, with several strings at once, where the solves work hardest.
    const auto phrase = fmtest::makePluckedPhrase (rate, 0.5f);
    const auto start = (size_t) (1.9 * rate);
    const auto length = (size_t) (0.6 * rate);
    const auto lag = 37; // the right channel lags a little, so the two channels differ in stereo

    const auto numPresets = (int) settled.getPresetManager()->getLibrary().size();
    ASSERT_GE (numPresets, 21);

    for (int key = 0; key < numPresets; ++key)
    {
        const auto& name = settled.getPresetManager()->getLibrary().at (key).name;
        SCOPED_TRACE (name);
        loadAndPrepare (settled, key, false);
        loadAndPrepare (fullCount, key, true);

        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        for (size_t pos = 0; pos + blockSize <= length; pos += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                a.setSample (0, i, phrase[start + pos + (size_t) i]);
                a.setSample (1, i, phrase[start + pos + (size_t) i - lag]);
            }
            b.makeCopyOf (a);

            settled.processBlock (a, midi);
            fullCount.processBlock (b, midi);

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * blockSize), 0)
                    << "block at " << pos << ", channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, SettledSolveTest,
                          ::testing::Values (Setting{0, false}, Setting{3, false}, Setting{0, true}));
