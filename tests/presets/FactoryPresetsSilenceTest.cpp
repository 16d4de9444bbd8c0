#include "plugin/FuzzMarlinProcessor.h"
#include "presets/PresetManager.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

// Digital silence through every factory preset, from the first block after preparing, at 48, 96 and 192 kHz.
// The warm-ups leave every circuit at its bias point, so nothing is left to settle where the user can hear it.
// High-gain presets amplify whatever the early stages leave by 55-60 dB: a diode drive in float gave a burst of
// -22 dBFS, warm-ups of a fixed count of samples left clicks that grew with the sample rate, and the diode
// drive's input coupling (0.22 s) still charging after its warm-up gave a low thump of up to -43 dBFS.
namespace
{
constexpr int blockSize = 512;

struct Silence
{
    double startDb = -400.0; // RMS of the first half second
    double tailDb = -400.0;  // peak of the second half second
    double offset = 0.0;     // mean of the second half second
};

double toDb (double x)
{
    return x > 0.0 ? 20.0 * std::log10 (x) : -400.0;
}

Silence renderSilence (FuzzMarlinProcessor& processor, double rate)
{
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto half = (long) (0.5 * rate);
    double startSum = 0.0, tailPeak = 0.0, tailSum = 0.0;
    long tailCount = 0;

    for (long pos = 0; pos < 2 * half; pos += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = (double) buffer.getSample (ch, i);
                if (pos + i < half)
                {
                    startSum += x * x;
                }
                else if (pos + i < 2 * half)
                {
                    tailPeak = std::max (tailPeak, std::abs (x));
                    tailSum += x;
                    ++tailCount;
                }
            }
    }

    return {toDb (std::sqrt (startSum / (2.0 * (double) half))), toDb (tailPeak), tailSum / (double) tailCount};
}
} // namespace

TEST (FactoryPresetsSilence, EveryPresetSettlesQuietlyAtEveryRateWithoutAnOffset)
{
    fmtest::ScopedTempHome home;
    FuzzMarlinProcessor processor;
    auto& presets = *processor.getPresetManager();
    const auto numPresets = (int) presets.getLibrary().size();
    ASSERT_GE (numPresets, 21);

    std::printf ("\n  factory preset        start RMS at 48/96/192 kHz (dBFS)    tail peak at 48 kHz (dBFS)\n");

    for (int key = 0; key < numPresets; ++key)
    {
        const auto& preset = presets.getLibrary().at (key);
        SCOPED_TRACE (preset.name);
        presets.loadPreset (preset, nullptr);

        Silence at[3];
        const double rates[] = {48000.0, 96000.0, 192000.0};
        for (int r = 0; r < 3; ++r)
            at[r] = renderSilence (processor, rates[r]);

        std::printf ("  %-20s  %8.1f %8.1f %8.1f    %8.1f\n", preset.name.toRawUTF8(), at[0].startDb, at[1].startDb,
                     at[2].startDb, at[0].tailDb);

        for (int r = 0; r < 3; ++r)
        {
            SCOPED_TRACE (rates[r]);
            EXPECT_LT (at[r].startDb, -120.0);
            EXPECT_LT (at[r].startDb, at[0].startDb + 1.0); // a higher rate starts no louder
            EXPECT_LT (at[r].tailDb, -120.0);
            EXPECT_LT (std::abs (at[r].offset), 1.0e-7); // -140 dBFS
        }
    }
}
